// Tournaments and records through the built program: the sysop's setup tool on a pty, callers
// joining and playing over a socket day after day, the scheduler's daily event closing the
// tournament, and every data file decoded with the door's codecs after each step.
#include "tournament/binary_caller.h"

#include <filesystem>
#include <map>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace tournament_test;
using test_support::ExitStatus;
using test_support::printable;
using ::testing::HasSubstr;
using ::testing::Not;
using Join = Visit::Join;

// The setup tool must end this way both when it completes and when it is left early; a session
// whose line drops ends with code 1 instead, as the hang-up test expects.
const ExitStatus EXITED_NORMALLY = ExitStatus::with_code(0);

// Every file of the data directory and its bytes; the data files' lock file, empty and made by
// the first run that changes a file, is none of them.
std::map<std::string, std::string> snapshot(const test_support::ScratchDirectory& directory)
{
    // Keyed by name, so two snapshots compare equal whatever order the directory iterator returns
    // its entries in, which the standard leaves open. A file that yields no bytes still gets an
    // entry with an empty string, so its name counts in the comparison.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "vpoker.lck")
            files[name] = directory.read_file(name).value_or("");
    }
    return files;
}

// A row (1 to 25) of a screen from screen_showing, without the blanks around its text.
std::string row_of(const std::string& screen, int row)
{
    // Reads line after line until the wanted row is left in the text. A screen with too few rows
    // gives an empty string, the same result as a blank row, so an empty answer does not tell the
    // two apart.
    std::istringstream rows(screen);
    std::string text;
    for (int read = 0; read < row; ++read) {
        if (!std::getline(rows, text))
            return {};
    }
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // A character other than a blank is known to exist here, so the search from the end must
    // succeed too. For "  $50 " the first is at 2 and the last at 4, which gives 4 - 2 + 1 = 3
    // characters.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the status screen that hold the standing.
constexpr int PLAYERS_ROW = 8;
constexpr int LEADER_ROW = 12;
constexpr int OWN_BANKROLL_ROW = 16;

// Makes records that all differ, oldest first, so a dropped, doubled or reordered winner shows up
// in a comparison. Winner 3 runs from January 3 to January 4, 1993 and holds $300. A count of 0
// gives an empty list.
std::vector<tournament::TOURNAMENT_WINNER> numbered_winners(int count)
{
    std::vector<tournament::TOURNAMENT_WINNER> winners;
    for (int i = 1; i <= count; ++i)
        winners.push_back(BinaryDoor::winner("January " + std::to_string(i) + ", 1993",
            "January " + std::to_string(i + 1) + ", 1993", "Winner " + std::to_string(i), 100 * i));
    return winners;
}

// A tournament that has run for a while, with two players and three finished ones behind it.
void write_running_tournament(const BinaryDoor& door)
{
    // Seven days long, no automatic restart, four days already counted, so the tournament is still
    // open when the setup tool finds it.
    door.directory.write_file(tournament::TOURNAMENT_INFO_FILE,
        BinaryDoor::as_bytes(std::vector { BinaryDoor::info("March 1, 1994", 7, 0, 4) }));
    // Dora has already played today and Ed has not, so both values of the flag are in the file.
    door.directory.write_file(tournament::PLAYERS_FILE,
        BinaryDoor::as_bytes(std::vector {
            BinaryDoor::player("Dora Dealer", 300, 1), BinaryDoor::player("Ed Ante", 150, 0) }));
    door.directory.write_file(tournament::HISTORY_FILE, BinaryDoor::as_bytes(numbered_winners(3)));
}

// ---- The setup tool ----

struct DurationCase {
    const char* name;
    // Raw bytes as a terminal sends them. Where a digit follows a hex escape the literal is split
    // in two, because the compiler would read "\x7f7" as one longer escape instead of Delete and
    // the digit 7.
    std::string keys;
    int stored_days;
};

// The field has two cells. After "12" the cursor stays on the last cell, so a 3 replaces the 2 and
// leaves 13. Delete and Backspace both take the 3 away before the 7 is typed, leaving 7. Cursor
// and function keys arrive as several bytes, and none of those may end up in the field.
TEST(TournamentBinarySetup, TheDurationFieldStoresWhatTheKeysLeaveInIt)
{
    // clang-format off
    const DurationCase cases[] = {
        { "1, 2, 3: the last cell takes the third digit", "123\r",            13 },
        { "3, Delete, 7",                                 "3\x7f" "7\r",      7 },
        { "3, Backspace, 7",                              "3\x08" "7\r",      7 },
        { "a cursor key between the digits",              "1\x1b[A2\r",       12 },
        { "a function key before the digits",             "\x1bOP31\r",       31 },
        // Alt-N comes as a NUL and scan code 49, which must not be read as the digit 1.
        { "Alt-N after a digit",                          "2\x1bn\r",          2 },
        { "one day",                                      "1\r",               1 },
    };
    // clang-format on
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryDoor door;
        auto setup = door.start_setup(0);
        // Each answer is sent only once its question has arrived, so a failure points at the step
        // that went wrong.
        ASSERT_TRUE(setup->read_until(DURATION_PROMPT, WAIT_MS));
        setup->send(c.keys);
        ASSERT_TRUE(setup->read_until(RESTART_QUESTION, WAIT_MS));
        setup->send("n");
        ASSERT_TRUE(setup->read_until(SETUP_COMPLETE, WAIT_MS));
        EXPECT_EQ(setup->wait_exit(WAIT_MS), EXITED_NORMALLY);
        // The record starts today with no day counted, and its restart value is 0 because the
        // restart question was answered with "n".
        EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), c.stored_days, 0, 0)));
        EXPECT_EQ(door.players_text(), NO_FILE);
        // A refused duration makes the screen ask again, so a single prompt shows that the keys
        // were accepted at the first attempt.
        EXPECT_EQ(occurrences(setup->received(), DURATION_PROMPT), 1u) << printable(setup->received());
    }
}

struct RejectedDurationCase {
    const char* name;
    std::string keys;
    bool tournament_running; // erased before the duration is asked
};

// Accepted durations run from 1 to 31. The cases above take both ends, 1 and 31, while 0 and 32
// here lie just outside them.
TEST(TournamentBinarySetup, AnOutOfRangeOrEmptyDurationStartsTheScreenOver)
{
    const RejectedDurationCase cases[] = {
        { "0", "0\r", false },
        { "32", "32\r", false },
        { "99", "99\r", false },
        { "nothing typed", "\r", false },
        { "0 after erasing a running tournament", "0\r", true },
    };
    for (const RejectedDurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryDoor door;
        if (c.tournament_running)
            write_running_tournament(door);
        auto setup = door.start_setup(0);
        if (c.tournament_running) {
            // The erase question comes before the duration, so by the time the bad duration is
            // entered the running tournament is already gone.
            ASSERT_TRUE(setup->read_until(ERASE_QUESTION, WAIT_MS));
            setup->send("y");
        }
        ASSERT_TRUE(setup->read_until(DURATION_PROMPT, WAIT_MS));
        setup->send(c.keys);
        // Only after this second prompt does the missing restart question below mean anything: by
        // then the tool has dealt with the entry.
        ASSERT_TRUE(setup->read_until(DURATION_PROMPT, WAIT_MS)) << "asked again";
        EXPECT_EQ(setup->received().find(RESTART_QUESTION), std::string::npos) << "the entry was taken";
        // A valid entry after the refused one shows that the tool carries on normally and that
        // nothing of the refused digits stays in the field: the stored duration is exactly 5.
        setup->send("5\r");
        ASSERT_TRUE(setup->read_until(RESTART_QUESTION, WAIT_MS));
        setup->send("n");
        ASSERT_TRUE(setup->read_until(SETUP_COMPLETE, WAIT_MS));
        EXPECT_EQ(setup->wait_exit(WAIT_MS), EXITED_NORMALLY);
        EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), 5, 0, 0)));
        // Starting over looks for a tournament again. After the erasure there is none, so the
        // question stays at one showing, or at zero where no tournament ran to begin with.
        EXPECT_EQ(occurrences(setup->received(), ERASE_QUESTION), c.tournament_running ? 1u : 0u)
            << "an erased tournament is not offered again";
    }
}

struct LeaveCase {
    const char* name;
    bool tournament_running;
    std::string erase_answer; // to the erase question, when a tournament runs
    std::string duration_keys; // then typed at the duration; ends with Escape
    bool erased; // tournmnt.fil and tournmnt.ply are gone, everything else stays
};

// Leaving does not undo an erasure that was already confirmed: the last case answers "y", then
// presses Escape, and loses the two tournament files but not the history or the scores.
TEST(TournamentBinarySetup, EscapeOrNoEndsTheToolWithTheFilesAsTheyWere)
{
    const LeaveCase cases[] = {
        { "Escape with no tournament running", false, "", "\x1b", false },
        { "Escape after typing digits", false, "", "12\x1b", false },
        { "No to the erase question", true, "n", "", false },
        { "Escape after erasing", true, "y", "\x1b", true },
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryDoor door;
        if (c.tournament_running) {
            write_running_tournament(door);
        } else {
            // What a finished tournament and earlier sessions leave behind.
            door.directory.write_file(tournament::PLAYERS_FILE,
                BinaryDoor::as_bytes(std::vector { BinaryDoor::player("Dora Dealer", 300, 0) }));
            door.directory.write_file(tournament::HISTORY_FILE, BinaryDoor::as_bytes(numbered_winners(2)));
        }
        door.directory.write_file(records::SCORE_FILE,
            BinaryDoor::as_bytes(std::vector { BinaryDoor::scores("Dora Dealer", "300") }));
        // Taken after the last file is prepared and before the tool starts. A later snapshot could
        // already hold the tool's changes and would then be compared with itself.
        std::map<std::string, std::string> expected = snapshot(door.directory);
        if (c.erased) {
            expected.erase(tournament::TOURNAMENT_INFO_FILE);
            expected.erase(tournament::PLAYERS_FILE);
        }

        auto setup = door.start_setup(0);
        if (c.tournament_running) {
            ASSERT_TRUE(setup->read_until(ERASE_QUESTION, WAIT_MS));
            setup->send(c.erase_answer);
        }
        // Without keys for the duration the tool is expected to end straight after "n", so waiting
        // for the prompt would fail.
        if (!c.duration_keys.empty()) {
            ASSERT_TRUE(setup->read_until(DURATION_PROMPT, WAIT_MS));
            setup->send(c.duration_keys);
        }
        EXPECT_EQ(setup->wait_exit(WAIT_MS), EXITED_NORMALLY);
        EXPECT_EQ(setup->received().find(RESTART_QUESTION), std::string::npos);
        EXPECT_EQ(setup->received().find(SETUP_COMPLETE), std::string::npos);
        // Comparing the whole directory catches an extra file as well as a changed or missing one.
        // It has to follow the exit, when the tool can write no more.
        EXPECT_EQ(snapshot(door.directory), expected);
    }
}

// Enter counts as yes at both questions: the first erases the tournament, the second stores 1 as
// the restart value, where "n" stores 0.
TEST(TournamentBinarySetup, EnterToBothQuestionsErasesTheRunningTournamentAndRestartsAutomatically)
{
    BinaryDoor door;
    write_running_tournament(door);
    const std::string history = door.directory.read_file(tournament::HISTORY_FILE).value();
    auto setup = door.start_setup(0);
    ASSERT_TRUE(setup->read_until(ERASE_QUESTION, WAIT_MS));
    setup->send("\r");
    ASSERT_TRUE(setup->read_until(DURATION_PROMPT, WAIT_MS));
    setup->send("4\r");
    ASSERT_TRUE(setup->read_until(RESTART_QUESTION, WAIT_MS));
    setup->send("\r");
    ASSERT_TRUE(setup->read_until(SETUP_COMPLETE, WAIT_MS));
    EXPECT_EQ(setup->wait_exit(WAIT_MS), EXITED_NORMALLY);
    EXPECT_THAT(setup->received(),
        HasSubstr("Remember to activate the daily event program according to the documentation!"));

    EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), 4, 1, 0)));
    EXPECT_EQ(door.players_text(), NO_FILE);
    EXPECT_EQ(door.directory.read_file(tournament::HISTORY_FILE), history) << "the history is kept";
}

// ---- A tournament from its setup to its winner ----

TEST(TournamentBinaryDays, EachPlayersFirstSessionADayCountsAndTheLastDayFilesTheLeader)
{
    // The day numbers are offsets from date_text(0). Each session that counts adds $50 to its
    // player's bankroll, so two counted days make $100, and a session counted twice or missed
    // shows up as a wrong amount.
    BinaryDoor door;
    ASSERT_NO_FATAL_FAILURE(door.set_up_tournament(0, "3\r", "n"));
    EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), 3, 0, 0)));
    EXPECT_EQ(door.players_text(), NO_FILE);

    // Day 1.
    ASSERT_NO_FATAL_FAILURE(door.play({ "Alice", 0, Join::yes }));
    // One visit shows the status twice. The screen at the start is found by its key prompt, the
    // one at the end by the history question.
    std::string at_start = screen_showing(door.last_received, STATUS_KEY_PROMPT);
    EXPECT_EQ(row_of(at_start, PLAYERS_ROW), "NUMBER OF PLAYERS: 1")
        << "the caller who has just joined counts";
    // Alice is already counted as a player, but her record is not written until her session ends,
    // so there is no leader and no bankroll of her own to show yet.
    EXPECT_EQ(row_of(at_start, LEADER_ROW), "NONE");
    EXPECT_THAT(at_start, Not(HasSubstr("YOUR TOURNAMENT BANKROLL")));
    std::string at_end = screen_showing(door.last_received, HISTORY_QUESTION);
    EXPECT_EQ(row_of(at_end, LEADER_ROW), "Alice with $50");
    EXPECT_THAT(at_end, HasSubstr("YOUR TOURNAMENT BANKROLL"));
    EXPECT_EQ(row_of(at_end, OWN_BANKROLL_ROW), "$50");
    EXPECT_EQ(door.players_text(), records_text(BinaryDoor::player("Alice", 50, 1)));
    EXPECT_EQ(door.scores_text(), records_text(BinaryDoor::scores("Alice", "50")));

    // Bob declines to join but asks for the history, which covers the notice shown before any
    // tournament has been completed.
    Visit bob { "Bob", 0, Join::no };
    bob.view_history = true;
    ASSERT_NO_FATAL_FAILURE(door.play(bob));
    at_end = screen_showing(door.last_received, HISTORY_QUESTION);
    EXPECT_EQ(row_of(at_end, LEADER_ROW), "Alice with $50");
    EXPECT_THAT(at_end, Not(HasSubstr("YOUR TOURNAMENT BANKROLL"))) << "Bob is not a player";
    EXPECT_THAT(door.last_received, HasSubstr("NO TOURNAMENTS HAVE BEEN COMPLETED YET!"));
    EXPECT_EQ(door.players_text(), records_text(BinaryDoor::player("Alice", 50, 1))) << "Bob declined";

    // This caller is asked to join although "Alice" is a player already, because names are matched
    // exactly.
    ASSERT_NO_FATAL_FAILURE(door.play({ "alice", 0, Join::yes }));
    EXPECT_EQ(
        row_of(screen_showing(door.last_received, STATUS_KEY_PROMPT), PLAYERS_ROW), "NUMBER OF PLAYERS: 2");
    EXPECT_EQ(door.players_text(),
        records_text(BinaryDoor::player("Alice", 50, 1), BinaryDoor::player("alice", 50, 1)))
        << "names differing in letter case are two players";

    ASSERT_NO_FATAL_FAILURE(door.play({ "Alice", 0, Join::not_asked }));
    // Alice is known, so she is not asked again, and her record already carries today's mark. The
    // session's $50 is therefore not added and she stays at $50.
    EXPECT_EQ(occurrences(door.last_received, ALREADY_PLAYED_NOTICE), 2u) << "at start and at end";
    EXPECT_EQ(row_of(screen_showing(door.last_received, HISTORY_QUESTION), OWN_BANKROLL_ROW), "$50");
    EXPECT_EQ(door.players_text(),
        records_text(BinaryDoor::player("Alice", 50, 1), BinaryDoor::player("alice", 50, 1)))
        << "a second session the same day does not count";

    // The event adds a finished day and clears both marks, so each player's next session counts
    // again. The bankrolls stay. One day of three is over, so no winner is filed.
    ASSERT_NO_FATAL_FAILURE(door.run_event(1));
    EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), 3, 0, 1)));
    EXPECT_EQ(door.players_text(),
        records_text(BinaryDoor::player("Alice", 50, 0), BinaryDoor::player("alice", 50, 0)));
    EXPECT_EQ(door.history_text(), NO_FILE);

    // Day 2.
    ASSERT_NO_FATAL_FAILURE(door.play({ "Alice", 1, Join::not_asked }));
    EXPECT_EQ(door.last_received.find(ALREADY_PLAYED_NOTICE), std::string::npos);
    EXPECT_EQ(row_of(screen_showing(door.last_received, STATUS_KEY_PROMPT), LEADER_ROW), "alice with $50")
        << "of equal bankrolls the later record leads";
    at_end = screen_showing(door.last_received, HISTORY_QUESTION);
    // With her second $50 Alice now stands at $100 against $50, so the order of the records no
    // longer decides.
    EXPECT_EQ(row_of(at_end, LEADER_ROW), "Alice with $100");
    EXPECT_EQ(row_of(at_end, OWN_BANKROLL_ROW), "$100");
    EXPECT_EQ(door.players_text(),
        records_text(BinaryDoor::player("Alice", 100, 1), BinaryDoor::player("alice", 50, 0)));

    ASSERT_NO_FATAL_FAILURE(door.play({ "alice", 1, Join::not_asked }));
    // Both are at $100 once more, and the lead goes back to the later record.
    EXPECT_EQ(row_of(screen_showing(door.last_received, HISTORY_QUESTION), LEADER_ROW), "alice with $100");
    EXPECT_EQ(door.players_text(),
        records_text(BinaryDoor::player("Alice", 100, 1), BinaryDoor::player("alice", 100, 1)));

    ASSERT_NO_FATAL_FAILURE(door.run_event(2));
    EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), 3, 0, 2)));
    EXPECT_EQ(door.players_text(),
        records_text(BinaryDoor::player("Alice", 100, 0), BinaryDoor::player("alice", 100, 0)));

    // The last day, first as set up (no new tournament follows).
    const std::map<std::string, std::string> eve_of_the_last_day = snapshot(door.directory);
    // The third event brings the days from 2 to 3, the length of the tournament, which closes it.
    // With the restart value at 0 both tournament files go and no new ones are made.
    ASSERT_NO_FATAL_FAILURE(door.run_event(3));
    const std::string filed_winner
        = records_text(BinaryDoor::winner(date_text(0), date_text(3), "alice", 100));
    EXPECT_EQ(door.history_text(), filed_winner) << "ties go to the later record";
    EXPECT_EQ(door.info_text(), NO_FILE);
    EXPECT_EQ(door.players_text(), NO_FILE);
    EXPECT_FALSE(door.directory.exists(tournament::TEMPORARY_HISTORY_FILE));
    // With no tournament file the caller is not asked to join, and the session leaves no players
    // file behind. The last value tells the helper that no tournament runs.
    ASSERT_NO_FATAL_FAILURE(door.play({ "Alice", 3, Join::not_asked, false }));
    EXPECT_EQ(door.players_text(), NO_FILE);

    // The last day again, with a new tournament to follow.
    for (const auto& [name, bytes] : eve_of_the_last_day)
        door.directory.write_file(name, bytes);
    // The snapshot was taken before any winner was filed, so writing it back does not take away
    // the history made by the first closing. Left in place, it would put a second winner into the
    // result.
    door.directory.remove(tournament::HISTORY_FILE);
    // The same tournament with the restart value set to 1 and everything else unchanged, so the
    // different outcome can only come from that value.
    door.directory.write_file(tournament::TOURNAMENT_INFO_FILE,
        BinaryDoor::as_bytes(std::vector { BinaryDoor::info(date_text(0), 3, 1, 2) }));
    ASSERT_NO_FATAL_FAILURE(door.run_event(3));
    EXPECT_EQ(door.history_text(), filed_winner);
    // The new tournament starts on the day of the closing with the old length and restart value,
    // and no day counted.
    EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(3), 3, 1, 0)));
    EXPECT_EQ(door.players_text(), NO_FILE);

    // Everyone starts the new tournament as a non-player, and the history shows the winner.
    Visit alice_again { "Alice", 3, Join::yes };
    alice_again.view_history = true;
    ASSERT_NO_FATAL_FAILURE(door.play(alice_again));
    std::string history = screen_showing(door.last_received, "WINNER");
    EXPECT_THAT(history, HasSubstr(date_text(0)));
    EXPECT_THAT(history, HasSubstr(date_text(3)));
    EXPECT_THAT(history, HasSubstr("alice"));
    EXPECT_THAT(history, HasSubstr("$100"));
    // $50 rather than $150: the bankroll of the closed tournament is not carried over.
    EXPECT_EQ(door.players_text(), records_text(BinaryDoor::player("Alice", 50, 1)));
}

// ---- The history of winners ----

struct HistoryCase {
    int winners_before;
    int first_kept; // the oldest earlier winner still there afterwards, counted from 1
};

// With ten earlier winners the first is dropped, and nine plus the new one make ten again. With
// eleven nothing is dropped and the file grows to twelve.
TEST(TournamentBinaryHistory, TenWinnersDropTheOldestAndElevenGrow)
{
    const HistoryCase cases[] = { { 10, 2 }, { 11, 1 } };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.winners_before) + " winners before");
        BinaryDoor door;
        std::vector<tournament::TOURNAMENT_WINNER> winners = numbered_winners(c.winners_before);
        door.directory.write_file(tournament::HISTORY_FILE, BinaryDoor::as_bytes(winners));
        // One day long with no day counted, so a single event is enough to close it and file a
        // winner.
        door.directory.write_file(tournament::TOURNAMENT_INFO_FILE,
            BinaryDoor::as_bytes(std::vector { BinaryDoor::info(date_text(0), 1, 0, 0) }));
        door.directory.write_file(tournament::PLAYERS_FILE,
            BinaryDoor::as_bytes(std::vector { BinaryDoor::player("Fay Flush", 4321, 1) }));
        // Left by an interrupted run: a winner and half a record that must not reach the history.
        door.directory.write_file(tournament::TEMPORARY_HISTORY_FILE,
            BinaryDoor::as_bytes(std::vector { BinaryDoor::winner("Junk", "Junk", "Stale", 9) })
                + std::string(40, '\xEE'));

        ASSERT_NO_FATAL_FAILURE(door.run_event(1));
        // Turns the count from 1 into an offset: a first_kept of 2 starts at begin() + 1 and skips
        // one winner, while 1 starts at begin() and keeps them all.
        std::vector<tournament::TOURNAMENT_WINNER> expected(
            winners.begin() + (c.first_kept - 1), winners.end());
        expected.push_back(BinaryDoor::winner(date_text(0), date_text(1), "Fay Flush", 4321));
        EXPECT_EQ(door.history_text(), describe(expected));
        EXPECT_EQ(door.info_text(), NO_FILE);
        EXPECT_EQ(door.players_text(), NO_FILE);
        if (c.winners_before == 10) {
            EXPECT_FALSE(door.directory.exists(tournament::TEMPORARY_HISTORY_FILE));
        }
    }
}

// ---- score.fil ----

TEST(TournamentBinaryScores, TheHighestBankrollGoesToTheLatestOfEqualOnesAndStaysWithAHigherOne)
{
    BinaryDoor door;
    // Bankroll records are kept without a tournament too: score.fil gets its entry while no
    // tournament file is created.
    ASSERT_NO_FATAL_FAILURE(door.play({ "Alice", 0, Join::not_asked, false }));
    EXPECT_EQ(door.scores_text(), records_text(BinaryDoor::scores("Alice", "50")));
    EXPECT_THAT(screen_showing(door.last_received, RECORDS_KEY_PROMPT), HasSubstr("Alice ($50)"));
    EXPECT_EQ(door.info_text(), NO_FILE) << "no tournament runs";
    EXPECT_EQ(door.players_text(), NO_FILE);

    ASSERT_NO_FATAL_FAILURE(door.play({ "Bob", 1, Join::not_asked, false }));
    // Bob only equals Alice's $50 and still replaces her, so the stored name gives way on a tie.
    EXPECT_EQ(door.scores_text(), records_text(BinaryDoor::scores("Bob", "50")));

    // A stored higher bankroll and earlier hands stay as they were.
    records::SCORE_RECORDS earlier = BinaryDoor::scores("Gus Gambler", "51");
    earlier.royal_flush_name = "Rita Royal";
    earlier.royal_flush_date = "January 3, 1994";
    earlier.four_of_a_kind_name = "Quinn Quads";
    earlier.four_of_a_kind_date = "February 9, 1994";
    door.directory.write_file(records::SCORE_FILE, BinaryDoor::as_bytes(std::vector { earlier }));
    ASSERT_NO_FATAL_FAILURE(door.play({ "Carol", 2, Join::not_asked, false }));
    // The whole record is compared, so the names and dates of the earlier hands must survive the
    // session along with the bankroll.
    EXPECT_EQ(door.scores_text(), records_text(earlier));
    EXPECT_THAT(
        screen_showing(door.last_received, RECORDS_KEY_PROMPT), HasSubstr("Rita Royal on January 3, 1994"));
}

// ---- A session cut short ----

struct HangUpCase {
    const char* name;
    std::vector<tournament::TOURNAMENT_PLAYER> players_before;
    Join join;
    std::vector<tournament::TOURNAMENT_PLAYER> players_after;
};

// Losing the line must save the same result as a normal end, here $50. A new player gets 50 and a
// player with 120 not yet marked today gets 170. One already marked stays at 120, and a caller who
// declined adds no record.
TEST(TournamentBinaryHangUp, ACallerWhoHangsUpAtTheMachineStillHasTheSessionSaved)
{
    const HangUpCase cases[] = {
        { "joined in this session", {}, Join::yes, { BinaryDoor::player("Hank Hangup", 50, 1) } },
        { "a player's first session of the day",
            { BinaryDoor::player("Dora Dealer", 300, 0), BinaryDoor::player("Hank Hangup", 120, 0) },
            Join::not_asked,
            { BinaryDoor::player("Dora Dealer", 300, 0), BinaryDoor::player("Hank Hangup", 170, 1) } },
        { "a player who has played today", { BinaryDoor::player("Hank Hangup", 120, 1) }, Join::not_asked,
            { BinaryDoor::player("Hank Hangup", 120, 1) } },
        { "declined", { BinaryDoor::player("Dora Dealer", 300, 0) }, Join::no,
            { BinaryDoor::player("Dora Dealer", 300, 0) } },
    };
    for (const HangUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryDoor door;
        door.directory.write_file(tournament::TOURNAMENT_INFO_FILE,
            BinaryDoor::as_bytes(std::vector { BinaryDoor::info("March 1, 1994", 7, 0, 3) }));
        // With no players before, the file is left out altogether rather than written empty, as it
        // would be for the first player of a tournament.
        if (!c.players_before.empty())
            door.directory.write_file(tournament::PLAYERS_FILE, BinaryDoor::as_bytes(c.players_before));

        auto session = door.start_session("Hank Hangup", 0);
        ASSERT_NO_FATAL_FAILURE(BinaryDoor::enter(*session, { "Hank Hangup", 0, c.join }));
        // The busy file has to exist while the session runs. Without this check, its absence after
        // the exit could also mean that it had never been made.
        EXPECT_TRUE(door.directory.exists("doorbusy.fil"));
        session->close_line();
        EXPECT_EQ(session->wait_exit(WAIT_MS), ExitStatus::with_code(1));

        // Holds for all four cases: the bankroll record does not depend on being a player or on
        // having played earlier in the day.
        EXPECT_EQ(door.scores_text(), records_text(BinaryDoor::scores("Hank Hangup", "50")));
        EXPECT_EQ(door.players_text(), describe(c.players_after));
        EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info("March 1, 1994", 7, 0, 3)));
        EXPECT_FALSE(door.directory.exists("doorbusy.fil"));
        EXPECT_EQ(session->received().find(RECORDS_KEY_PROMPT), std::string::npos) << "no records screen";
    }
}

} // namespace
