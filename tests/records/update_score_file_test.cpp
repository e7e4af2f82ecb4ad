// The end-of-session update of score.fil: who takes the highest bankroll, which hands are
// dated, what a cut-short session does, and what happens when the file or its directory
// cannot be read or written.
#include "records/score_file.h"
#include "records/update_score_file.h"
#include "records_fixture.h"
#include "support/caller_terminal.h"
#include "support/door_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using records::SCORE_RECORDS;
using records_test::RecordsFixture;
using records_test::TEST_DATE;

class ScoreUpdate : public RecordsFixture {
protected:
    void store(const SCORE_RECORDS& record) const
    {
        const auto bytes = record.encode();
        ASSERT_TRUE(directory().write_file("score.fil", std::string(bytes.begin(), bytes.end())));
    }
    SCORE_RECORDS stored() const
    {
        const std::string bytes = directory().read_file("score.fil").value_or("");
        EXPECT_EQ(bytes.size(), records::SCORE_RECORDS_SIZE);
        std::array<std::uint8_t, records::SCORE_RECORDS_SIZE> record {};
        std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
        return SCORE_RECORDS::decode(record);
    }
    // The update with the screen dismissed by a key; what the caller saw, on a terminal.
    std::unique_ptr<test_support::CallerTerminal> update(machine::SESSION_HANDS_FLAGS hands = {}) const
    {
        queue_key();
        records::UPDATE_SCORE_FILE(hands);
        auto terminal = std::make_unique<test_support::CallerTerminal>();
        terminal->feed(test_support::sent_to_caller());
        return terminal;
    }
    std::vector<std::string> files_in_directory() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory().path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// Entries that an older session left, each dated long ago.
SCORE_RECORDS old_record()
{
    SCORE_RECORDS record;
    record.royal_flush_name = "Royal Rita";
    record.royal_flush_date = "January 1, 1990";
    record.straight_flush_name = "Straight Sam";
    record.straight_flush_date = "February 2, 1991";
    record.four_of_a_kind_name = "Quad Quinn";
    record.four_of_a_kind_date = "March 3, 1992";
    record.highest_bankroll_name = "Old Timer";
    record.highest_bankroll_text = "100";
    return record;
}

// The characters of a row from a column on, as CP437 bytes.
std::string text_at(const test_support::CallerTerminal& terminal, int row, int column, std::size_t length)
{
    return terminal.cp437_row(row).substr(static_cast<std::size_t>(column - 1), length);
}

TEST_F(ScoreUpdate, FirstSessionTakesTheHighestBankrollEvenWithNothingLeft)
{
    machine::session_bankroll = 0;
    const auto terminal = update();
    const std::string none_name = std::string("NONE") + std::string(31, '\0');
    const std::string none_date = std::string("NONE") + std::string(16, '\0');
    const std::string expected = none_name + none_date + none_name + none_date + none_name + none_date
        + "Jane Caller" + std::string(24, '\0') + "0" + std::string(9, '\0');
    EXPECT_EQ(directory().read_file("score.fil"), expected);
    for (int row : { 6, 10, 14 }) {
        EXPECT_EQ(text_at(*terminal, row, 37, 6), " NONE ") << "row " << row;
        EXPECT_FALSE(terminal->row_text(row).find(" on ") != std::string::npos) << "row " << row;
    }
    EXPECT_EQ(terminal->find("Jane Caller ($0)"), std::make_optional(std::pair { 18, 32 }));
}

struct HighestCase {
    const char* stored_text;
    std::int32_t session_bankroll;
    const char* holder;
    const char* text;
};

TEST_F(ScoreUpdate, EqualOrHigherBankrollTakesTheRecord)
{
    const HighestCase cases[] = {
        { "100", 100, "Jane Caller", "100" }, // equal: the newer session holds it
        { "100", 101, "Jane Caller", "101" },
        { "100", 99, "Old Timer", "100" },
        { "99000000", 98999999, "Old Timer", "99000000" },
        { "99000000", 99000000, "Jane Caller", "99000000" },
        { " -20", -20, "Jane Caller", "-20" },
        { "junk", 0, "Jane Caller", "0" }, // no number: it counts as 0
        { "", 0, "Jane Caller", "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string("stored \"") + c.stored_text + "\", session " + std::to_string(c.session_bankroll));
        SCORE_RECORDS record = old_record();
        record.highest_bankroll_text = c.stored_text;
        store(record);
        machine::session_bankroll = c.session_bankroll;
        update();
        const SCORE_RECORDS after = stored();
        EXPECT_EQ(after.highest_bankroll_name, c.holder);
        EXPECT_EQ(after.highest_bankroll_text, c.text);
        // The hands are not the bankroll's business.
        EXPECT_EQ(after.royal_flush_name, "Royal Rita");
        EXPECT_EQ(after.four_of_a_kind_date, "March 3, 1992");
    }
}

TEST_F(ScoreUpdate, HandsPaidAreDatedAtTheSessionsEndAndTheOthersStay)
{
    store(old_record());
    // However many royal flushes the session had, the flag is one entry, dated today.
    machine::SESSION_HANDS_FLAGS hands;
    hands.royal_flush = 1;
    update(hands);
    SCORE_RECORDS expected = old_record();
    expected.royal_flush_name = "Jane Caller";
    expected.royal_flush_date = TEST_DATE;
    EXPECT_EQ(stored(), expected);

    door::door_info.caller_name = "Second Caller";
    machine::session_bankroll = 10;
    hands = { 0, 1, 1 };
    update(hands);
    expected.straight_flush_name = expected.four_of_a_kind_name = "Second Caller";
    expected.straight_flush_date = expected.four_of_a_kind_date = TEST_DATE;
    EXPECT_EQ(stored(), expected);
}

TEST_F(ScoreUpdate, CallerNamedNoneIsShownWithoutTheDate)
{
    door::door_info.caller_name = "NONEXISTENT USER";
    machine::SESSION_HANDS_FLAGS hands;
    hands.four_of_a_kind = 1;
    const auto terminal = update(hands);
    // Stored with its date like any other entry; the screen takes the name for "nobody".
    EXPECT_EQ(stored().four_of_a_kind_date, TEST_DATE);
    EXPECT_EQ(terminal->find("NONEXISTENT USER"), std::make_optional(std::pair { 14, 32 }));
    EXPECT_EQ(terminal->row_text(14).find(" on "), std::string::npos);
    // The highest-bankroll line has no such form: it always shows the amount.
    EXPECT_EQ(terminal->find("NONEXISTENT USER ($50)"), std::make_optional(std::pair { 18, 29 }));
}

TEST_F(ScoreUpdate, CutShortSessionUpdatesTheFileAndShowsNothing)
{
    store(old_record());
    door::door_info.session_ended = true;
    door::door_info.exit_reason = door::EXIT_CARRIER_LOST;
    machine::session_bankroll = 500;
    machine::SESSION_HANDS_FLAGS hands;
    hands.straight_flush = 1;
    records::UPDATE_SCORE_FILE(hands); // no key is waiting: it must not wait for one
    EXPECT_EQ(test_support::sent_to_caller(), "");
    const SCORE_RECORDS after = stored();
    EXPECT_EQ(after.straight_flush_name, "Jane Caller");
    EXPECT_EQ(after.highest_bankroll_text, "500");
}

TEST_F(ScoreUpdate, CallerNameIsStoredAsGivenAndShownSafely)
{
    door::door_info.caller_name = "Mal\x1b[2J\x1b[5mory";
    machine::SESSION_HANDS_FLAGS hands;
    hands.royal_flush = 1;
    const auto terminal = update(hands);
    EXPECT_EQ(stored().royal_flush_name, "Mal\x1b[2J\x1b[5mory");
    EXPECT_EQ(terminal->find("Mal?[2J?[5mory on March 7, 1994"), std::make_optional(std::pair { 6, 25 }));
    // The boxes drawn before the entry are still there: nothing cleared the screen.
    EXPECT_TRUE(terminal->contains("LAST ROYAL FLUSH"));
}

TEST_F(ScoreUpdate, RewriteLeavesOnlyTheScoreFileBehind)
{
    std::string damaged = std::string(210, 'X');
    ASSERT_TRUE(directory().write_file("score.fil", damaged));
    update();
    EXPECT_EQ(files_in_directory(), (std::vector<std::string> { "score.fil", "vpoker.lck" }));
    // A file with no readable field is replaced by a sound one.
    SCORE_RECORDS expected;
    expected.highest_bankroll_name = "Jane Caller";
    expected.highest_bankroll_text = "50";
    EXPECT_EQ(stored(), expected);
}

// Root may read and write anything, so the permission cases run in a child process as an
// ordinary user (nobody) when the tests run as root.
void become_unprivileged()
{
    if (geteuid() != 0)
        return;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        std::fprintf(stderr, "cannot become an ordinary user\n");
        std::_Exit(3);
    }
}

// In the child: the update, then whether the caller saw the entry; exit code 0 when so.
void update_unprivileged_and_expect_on_screen(const std::string& entry)
{
    become_unprivileged();
    test_support::caller_types(" ");
    records::UPDATE_SCORE_FILE({});
    test_support::CallerTerminal terminal;
    terminal.feed(test_support::sent_to_caller());
    if (!terminal.contains(entry)) {
        std::fprintf(
            stderr, "the screen does not show \"%s\":\n%s\n", entry.c_str(), terminal.screen_text().c_str());
        std::_Exit(2);
    }
    std::_Exit(0);
}

TEST_F(ScoreUpdate, UnwritableDirectoryKeepsTheOldFileAndStillShowsTheRecord)
{
    // The session's $50 beats the stored $20 in memory, though the file cannot take it.
    SCORE_RECORDS record = old_record();
    record.highest_bankroll_text = "20";
    store(record);
    const std::string stored_bytes = directory().read_file("score.fil").value_or("");
    ASSERT_EQ(chmod("score.fil", 0644), 0);
    ASSERT_EQ(chmod(directory().path().c_str(), 0555), 0);
    EXPECT_EXIT(
        update_unprivileged_and_expect_on_screen("Jane Caller ($50)"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(directory().read_file("score.fil"), stored_bytes);
    EXPECT_EQ(files_in_directory(), (std::vector<std::string> { "score.fil" }));
    chmod(directory().path().c_str(), 0700);
}

TEST_F(ScoreUpdate, UnwritableDirectoryWithNoFileCreatesNone)
{
    ASSERT_EQ(chmod(directory().path().c_str(), 0555), 0);
    EXPECT_EXIT(
        update_unprivileged_and_expect_on_screen("Jane Caller ($50)"), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(files_in_directory().empty());
    chmod(directory().path().c_str(), 0700);
}

TEST_F(ScoreUpdate, UnreadableFileIsLeftAloneAndTheScreenShowsTheSession)
{
    store(old_record());
    const std::string stored_bytes = directory().read_file("score.fil").value_or("");
    ASSERT_EQ(chmod("score.fil", 0), 0);
    // The directory would take a new file: only the unreadable one holds the update back.
    ASSERT_EQ(chmod(directory().path().c_str(), 0777), 0);
    EXPECT_EXIT(
        update_unprivileged_and_expect_on_screen("Jane Caller ($50)"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(directory().read_file("score.fil"), stored_bytes);
    EXPECT_EQ(files_in_directory(), (std::vector<std::string> { "score.fil", "vpoker.lck" }));
    struct stat status { };
    ASSERT_EQ(stat("score.fil", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0u);
    chmod(directory().path().c_str(), 0700);
}

} // namespace
