// The journal of changes that go together: its bytes read back as written, a damaged or foreign
// journal refused within its bounds and removed with nothing made, and a pending journal's
// changes made again with the same result.
#include "platform/change_journal.h"
#include "platform/data_lock.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

using platform::ChangeSet;
using platform::FileChange;

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

// Covers a whole-file replacement, a record written in place and a removal. The record takes bytes
// 41 to 46 and is marked as the end of its file, which leaves 47 bytes.
ChangeSet three_changes()
{
    ChangeSet changes;
    changes.replace("tournmnt.fil", bytes_of("info"));
    changes.put_record("tournmnt.ply", 41, bytes_of("record"), true);
    changes.remove("temp.hst");
    return changes;
}

// Compares field by field, so a flag or offset lost in encoding is noticed even when the bytes
// agree.
bool same(const FileChange& a, const FileChange& b)
{
    return a.kind == b.kind && a.file == b.file && a.offset == b.offset && a.ends_file == b.ends_file
        && a.bytes == b.bytes;
}

TEST(ChangeJournal, ReadsBackAsWrittenAndRefusesEveryShortenedOrDamagedCopy)
{
    const ChangeSet changes = three_changes();
    const std::vector<std::uint8_t> bytes = platform::encode_changes(changes.changes());
    std::vector<FileChange> read;
    ASSERT_TRUE(platform::decode_changes(bytes, read));
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_TRUE(same(read[i], changes.changes()[i])) << i;

    // Tries each prefix, from no bytes at all to one byte short, so a journal cut off at whatever
    // point is refused.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::uint8_t> shortened(
            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(platform::decode_changes(shortened, read)) << length;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(platform::decode_changes(longer, read)) << "bytes after the last change";

    ChangeSet elsewhere;
    elsewhere.remove("../score.fil");
    EXPECT_FALSE(platform::decode_changes(platform::encode_changes(elsewhere.changes()), read))
        << "a name outside the data directory";
    std::vector<std::uint8_t> unknown_kind = bytes;
    // The copy keeps its full length, so the refusal must come from the changed value and not from
    // missing bytes. The index is tied to the encoded layout and has to follow it if that changes.
    unknown_kind[6] = 9;
    EXPECT_FALSE(platform::decode_changes(unknown_kind, read));
}

// Journals name their files without a directory, so each test runs with the scratch directory as
// the working directory. That setting belongs to the whole process, which is why it is saved and
// put back.
class PendingJournal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
        ASSERT_EQ(chdir(directory.path().c_str()), 0);
        // Taken after chdir, because the relative lock name must land in the scratch directory.
        // The optional delays construction until then.
        lock.emplace("vpoker.lck");
        ASSERT_TRUE(lock->held());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. Members are destroyed only after TearDown, so the process has
        // left the scratch directory by the time that object goes.
        lock.reset();
        EXPECT_EQ(chdir(saved_), 0);
    }
    test_support::ScratchDirectory directory;
    // Journals are made under the data files' lock.
    std::optional<platform::DataFilesLock> lock;

private:
    char saved_[4096] {};
};

TEST_F(PendingJournal, IsMadeAgainWithTheSameResultAndThenRemoved)
{
    // "partial" is one byte longer than "record", so writing at offset 41 without ending the file
    // there would leave "recordl".
    ASSERT_TRUE(directory.write_file("tournmnt.ply", std::string(41, 'a') + "partial"));
    ASSERT_TRUE(directory.write_file("temp.hst", "stale"));
    const auto bytes = platform::encode_changes(three_changes().changes());
    ASSERT_TRUE(directory.write_file("tournmnt.jnl", std::string(bytes.begin(), bytes.end())));
    // Made twice, as when a run is killed after making its changes but before removing the
    // journal: the second time changes nothing.
    for (int time = 0; time < 2; ++time) {
        // Written afresh on each pass because the pass before removed it. On the second pass
        // temp.hst is already gone, and its removal must still count as made.
        ASSERT_TRUE(directory.write_file("tournmnt.jnl", std::string(bytes.begin(), bytes.end())));
        const platform::PendingChanges finished = platform::finish_pending_changes("tournmnt.jnl");
        EXPECT_TRUE(finished.found && finished.cleared());
        EXPECT_EQ(directory.read_file("tournmnt.fil"), "info");
        EXPECT_EQ(directory.read_file("tournmnt.ply"), std::string(41, 'a') + "record");
        EXPECT_FALSE(directory.exists("temp.hst"));
        EXPECT_FALSE(directory.exists("tournmnt.jnl"));
    }
    EXPECT_FALSE(platform::finish_pending_changes("tournmnt.jnl").found) << "no journal";
}

TEST_F(PendingJournal, ADamagedJournalIsRemovedWithNothingMade)
{
    auto bytes = platform::encode_changes(three_changes().changes());
    // One byte short, the journal still holds the bytes of its first change whole. That
    // tournmnt.fil does not appear shows the whole journal is checked before a change is made.
    bytes.pop_back();
    ASSERT_TRUE(directory.write_file("tournmnt.jnl", std::string(bytes.begin(), bytes.end())));
    // A damaged journal is reported just as a missing one is.
    EXPECT_FALSE(platform::finish_pending_changes("tournmnt.jnl").found);
    EXPECT_FALSE(directory.exists("tournmnt.jnl"));
    EXPECT_FALSE(directory.exists("tournmnt.fil"));
}

} // namespace
