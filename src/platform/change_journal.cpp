// The journal of changes that go together: its layout, its commit and its replay.
#include "platform/change_journal.h"

#include "platform/atomic_file.h"
#include "platform/byte_reader.h"
#include "platform/data_lock.h"
#include "platform/durable_steps.h"
#include "platform/file_calls.h"
#include "platform/record_write.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// "VPJ1", a change count, then each change: kind, name length, name, offset (8 bytes),
// ends-file flag, byte count (4 bytes), bytes; all little-endian. "VPJ2" has the label's length
// and the label between the mark and the count.
constexpr std::array<std::uint8_t, 4> MAGIC = { 'V', 'P', 'J', '1' };
constexpr std::array<std::uint8_t, 4> LABELLED_MAGIC = { 'V', 'P', 'J', '2' };
// The label's length takes one byte in the journal, so a limit of 64 always fits it.
constexpr std::size_t MAXIMUM_LABEL = 64;
constexpr std::size_t MAXIMUM_JOURNAL_BYTES = 1 << 20;
constexpr std::size_t MAXIMUM_NAME = 64;

// Names read back from a journal are opened as they stand, relative to the working directory.
// Refusing a slash and the two dot names keeps a replay from reaching into another directory. A
// zero byte is refused because c_str() would end the name there, so that "a", zero, "b" would open
// the file "a".
bool acceptable_name(const std::string& name)
{
    if (name.empty() || name.size() > MAXIMUM_NAME || name == "." || name == "..")
        return false;
    for (char character : name) {
        if (character == '/' || character == '\0')
            return false;
    }
    return true;
}

// The record written at its offset, not synced yet: make_all syncs every file it changed.
FileProblem put_record(const FileChange& change)
{
    const int fd = file_calls::open_file(
        change.file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return problem_with(change.file);
    FileProblem problem;
    // The record is written before the file is cut. With ends_file set, 64 bytes at offset 128
    // leave a file of exactly 192 bytes; without it, whatever follows the record stays.
    if (!write_record_at(fd, change.offset, change.bytes)
        || (change.ends_file
            && file_calls::truncate_file(fd, static_cast<off_t>(change.offset + change.bytes.size())) != 0))
        problem = problem_with(change.file);
    // A close can report a write error that came late, so its failure counts too, but it never
    // hides an earlier problem.
    if (close(fd) != 0 && !problem.any())
        problem = problem_with(change.file);
    return problem;
}

// The note written into the file its reader holds open, and the file cut after it.
FileProblem write_note(const FileChange& change)
{
    // There is no O_CREAT here, and a missing file is no problem: without the file there is no
    // reader to tell. The bytes go into the existing file because a rename would put a new file
    // under the name and leave the reader's open descriptor on the old one.
    const int fd = file_calls::open_file(change.file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? FileProblem {} : problem_with(change.file);
    FileProblem problem;
    if (!write_record_at(fd, 0, change.bytes)
        || file_calls::truncate_file(fd, static_cast<off_t>(change.bytes.size())) != 0)
        problem = problem_with(change.file);
    if (close(fd) != 0 && !problem.any())
        problem = problem_with(change.file);
    return problem;
}

// Every kind can be made again with the same end result, which a replay relies on: contents are
// written whole or at a fixed offset, and removing a missing file succeeds.
FileProblem make(const FileChange& change)
{
    switch (change.kind) {
    case FileChange::Kind::replace:
        return replace_file(change.file, change.bytes, Sync::later);
    case FileChange::Kind::note:
        return write_note(change);
    case FileChange::Kind::remove:
        return remove_file_and_sync(change.file, Sync::later);
    case FileChange::Kind::put_record:
        return put_record(change);
    }
    // Reached only by a kind outside the four cases; decode_journal refuses such a byte before it
    // gets here.
    return { change.file, EINVAL };
}

// Makes every change in order without waiting for the disk, then syncs each file changed and
// the directory once, and only then removes the journal. The first change that fails stops
// it: the journal stays for the next run, which makes them all again.
CommitResult make_all(const std::string& journal, const std::vector<FileChange>& changes)
{
    assert(holding_data_files_lock());
    for (const FileChange& change : changes) {
        if (FileProblem problem = make(change); problem.any())
            return { CommitOutcome::pending, problem };
        reached_durable_step("change made");
    }
    // A file named by several changes is synced once, after the last of them. Removals leave
    // nothing to sync, and notes are left out, so a note's bytes are not forced to the disk.
    std::vector<std::string> synced;
    for (const FileChange& change : changes) {
        if (change.kind == FileChange::Kind::remove || change.kind == FileChange::Kind::note
            || std::find(synced.begin(), synced.end(), change.file) != synced.end())
            continue;
        if (FileProblem problem = sync_file_named(change.file); problem.any())
            return { CommitOutcome::pending, problem };
        synced.push_back(change.file);
    }
    // This makes the renames and removals in the journal's directory last. It has to come before
    // the journal is removed, or a power cut could lose a change with nothing left to replay it
    // from.
    if (FileProblem problem = sync_directory(journal); problem.any())
        return { CommitOutcome::pending, problem };
    reached_durable_step("changes synced");
    // If the removal fails the set stays pending although its changes are made, and the next run
    // makes them once more.
    if (FileProblem problem = remove_file_and_sync(journal); problem.any())
        return { CommitOutcome::pending, problem };
    return {};
}

} // namespace

// Changes are kept in the order of the calls, which is also the order in which they are written to
// the journal and made.
void ChangeSet::replace(std::string file, std::vector<std::uint8_t> bytes)
{
    changes_.push_back({ FileChange::Kind::replace, std::move(file), 0, false, std::move(bytes) });
}

void ChangeSet::note(std::string file, std::vector<std::uint8_t> bytes)
{
    changes_.push_back({ FileChange::Kind::note, std::move(file), 0, false, std::move(bytes) });
}

void ChangeSet::remove(std::string file)
{
    changes_.push_back({ FileChange::Kind::remove, std::move(file), 0, false, {} });
}

void ChangeSet::put_record(
    std::string file, std::uint64_t offset, std::vector<std::uint8_t> bytes, bool ends_file)
{
    changes_.push_back(
        { FileChange::Kind::put_record, std::move(file), offset, ends_file, std::move(bytes) });
}

// The same label and changes always give the same bytes, and make_committed_changes recognises its
// own journal by that. An unlabelled journal that only removes "a.dat" takes 26 bytes: 4 for the
// mark, 2 for the count, 15 of fixed fields and 5 for the name.
std::vector<std::uint8_t> encode_journal(const std::string& label, const std::vector<FileChange>& changes)
{
    std::vector<std::uint8_t> out;
    if (label.empty()) {
        out.assign(MAGIC.begin(), MAGIC.end());
    } else {
        out.assign(LABELLED_MAGIC.begin(), LABELLED_MAGIC.end());
        out.push_back(static_cast<std::uint8_t>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
    }
    put_number(out, changes.size(), 2);
    for (const FileChange& change : changes) {
        out.push_back(static_cast<std::uint8_t>(change.kind));
        out.push_back(static_cast<std::uint8_t>(change.file.size()));
        out.insert(out.end(), change.file.begin(), change.file.end());
        put_number(out, change.offset, 8);
        out.push_back(change.ends_file ? 1 : 0);
        put_number(out, change.bytes.size(), 4);
        out.insert(out.end(), change.bytes.begin(), change.bytes.end());
    }
    return out;
}

std::vector<std::uint8_t> encode_changes(const std::vector<FileChange>& changes)
{
    return encode_journal({}, changes);
}

// Accepts a journal only when all of it is well formed. On false, changes may hold those decoded
// before the fault, so the caller must not use them.
bool decode_journal(
    const std::vector<std::uint8_t>& bytes, std::string& label, std::vector<FileChange>& changes)
{
    changes.clear();
    label.clear();
    ByteReader reader(bytes);
    std::vector<std::uint8_t> magic;
    std::uint64_t count = 0;
    if (!reader.take(MAGIC.size(), magic))
        return false;
    if (std::equal(magic.begin(), magic.end(), LABELLED_MAGIC.begin())) {
        std::uint64_t label_length = 0;
        std::vector<std::uint8_t> text;
        // An empty label is refused because encode_journal writes the unlabelled mark for it.
        if (!reader.number(label_length, 1) || label_length == 0 || label_length > MAXIMUM_LABEL
            || !reader.take(label_length, text))
            return false;
        label.assign(text.begin(), text.end());
    } else if (!std::equal(magic.begin(), magic.end(), MAGIC.begin())) {
        return false;
    }
    if (!reader.number(count, 2))
        return false;
    for (std::uint64_t index = 0; index < count; ++index) {
        FileChange change;
        std::uint64_t kind = 0, name_length = 0, ends_file = 0, length = 0;
        std::vector<std::uint8_t> name;
        // The checks run in the order of the layout, each read moving the reader on, so their
        // order cannot change. The kind is checked before it is cast to the enumeration.
        if (!reader.number(kind, 1) || kind < 1 || kind > 4 || !reader.number(name_length, 1)
            || !reader.take(name_length, name) || !reader.number(change.offset, 8)
            || !reader.number(ends_file, 1) || ends_file > 1 || !reader.number(length, 4)
            || !reader.take(length, change.bytes))
            return false;
        change.kind = static_cast<FileChange::Kind>(kind);
        change.file.assign(name.begin(), name.end());
        change.ends_file = ends_file == 1;
        // The bound of 2 to the 40th keeps the offset plus the record's length far from
        // overflowing when put_record adds them.
        if (!acceptable_name(change.file) || change.offset > (std::uint64_t { 1 } << 40))
            return false;
        changes.push_back(std::move(change));
    }
    // Bytes left over after the last change make the journal invalid too.
    return reader.at_end();
}

bool decode_changes(const std::vector<std::uint8_t>& bytes, std::vector<FileChange>& changes)
{
    std::string label;
    return decode_journal(bytes, label, changes);
}

// Pending without a problem is the good result here: the journal is on the disk and its changes
// are still to be made, by make_committed_changes or by a later finish_pending_changes.
CommitResult commit_journal(const std::string& journal, const ChangeSet& changes)
{
    assert(holding_data_files_lock());
    if (changes.empty())
        return {};
    const std::vector<std::uint8_t> bytes = encode_journal(changes.label(), changes.changes());
    // Checked before anything is written, since finish_pending_changes discards a journal above
    // this size.
    if (bytes.size() > MAXIMUM_JOURNAL_BYTES)
        return { CommitOutcome::not_committed, { journal, EFBIG } };
    if (FileProblem problem = replace_file(journal, bytes, Sync::now); problem.any()) {
        // The rename may have gone through with only the directory's sync failing: a journal
        // that is there stands, and its changes are made by whoever finds it.
        if (read_whole_file(journal, MAXIMUM_JOURNAL_BYTES + 1) == bytes)
            return { CommitOutcome::pending, problem };
        return { CommitOutcome::not_committed, problem };
    }
    return { CommitOutcome::pending, {} };
}

CommitResult make_committed_changes(const std::string& journal, const ChangeSet& changes)
{
    assert(holding_data_files_lock());
    if (changes.empty())
        return {};
    // Reading one byte past the maximum lets an oversized file show as such instead of passing for
    // one cut to the limit.
    const FileRead found = read_data_file(journal, MAXIMUM_JOURNAL_BYTES + 1);
    if (found.state == FileRead::State::failed)
        return { CommitOutcome::pending, found.problem };
    // A journal that is gone or holds other bytes is not this set waiting to be made, so nothing
    // is done and no problem is reported. Making the changes anyway could overwrite newer data.
    if (found.state == FileRead::State::missing
        || found.bytes != encode_journal(changes.label(), changes.changes()))
        return {};
    return make_all(journal, changes.changes());
}

CommitResult commit_changes(const std::string& journal, const ChangeSet& changes)
{
    CommitResult committed = commit_journal(journal, changes);
    // A pending commit goes on to the changes even if it carries a problem, because the journal
    // was found in place.
    if (committed.outcome != CommitOutcome::pending)
        return committed;
    return make_committed_changes(journal, changes);
}

PendingChanges finish_pending_changes(const std::string& journal)
{
    assert(holding_data_files_lock());
    PendingChanges pending;
    const FileRead found = read_data_file(journal, MAXIMUM_JOURNAL_BYTES + 1);
    if (found.state == FileRead::State::missing)
        return pending;
    // Set before the state is examined, so a journal that is there but cannot be read is reported
    // as found and pending, and is left for a later run.
    pending.found = true;
    if (found.state == FileRead::State::failed) {
        pending.result = { CommitOutcome::pending, found.problem };
        return pending;
    }
    std::vector<FileChange> changes;
    // The size is tested first, as the bytes of an oversized journal were cut at the read limit.
    if (found.bytes.size() > MAXIMUM_JOURNAL_BYTES || !decode_journal(found.bytes, pending.label, changes)) {
        pending.found = false;
        // A journal that does not decode is dropped with none of its changes made, and counts as
        // not found. If it cannot be removed, the result is still pending.
        if (FileProblem problem = remove_file_and_sync(journal); problem.any())
            pending.result = { CommitOutcome::pending, problem };
        return pending;
    }
    pending.result = make_all(journal, changes);
    return pending;
}

} // namespace platform
