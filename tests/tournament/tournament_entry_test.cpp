// Joining a tournament and recording the session's result, in this process over a scratch
// working directory: who is asked, what the status becomes, what tournmnt.ply holds after the
// session, and the sessions that must leave it alone.
#include "tournament/tournament_entry.h"

#include <climits>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "door/door_info.h"
#include "machine/play_machine.h"
#include "support/caller_terminal.h"
#include "tournament/status_screens.h"
#include "tournament/tournament_session.h"

namespace {

using namespace tournament;
using namespace tournament_test;
using test_support::CallerTerminal;
using test_support::colour_from_sgr;

// The fixture for tests that run JOIN_TOURNAMENT, set session_bankroll as if the session had been
// played, and then run RECORD_TOURNAMENT_RESULT. Expected files are built from player_bytes and
// compared byte for byte, so a change to a name, amount, flag or the record order fails the test.
class TournamentEntry : public TournamentSession {
protected:
    // Two players who are not the caller.
    static std::string two_others()
    {
        // One player has played today and the other has not, so a write that touched either flag
        // would show in the comparison.
        return player_bytes("Al Other", 300, 1) + player_bytes("Bo Other", 120, 0);
    }
};

// ---------------------------------------------------------------------------------------------
// No tournament

TEST_F(TournamentEntry, WithoutATournamentNothingIsAskedShownOrRecorded)
{
    // This key is bait: it must still be queued at the end, which proves that neither call stopped
    // to read one.
    press(" ");
    const std::string sent = sent_during([] { EXPECT_EQ(JOIN_TOURNAMENT(), TS_NONE); });
    EXPECT_EQ(sent, "");
    EXPECT_EQ(tournament_status, TS_NONE);

    machine::session_bankroll = 500;
    RECORD_TOURNAMENT_RESULT();
    EXPECT_FALSE(exists(PLAYERS_FILE));
    EXPECT_EQ(sent_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_end); }), "");
    EXPECT_EQ(keys_left(), 1) << "no screen waited for the key";
}

// ---------------------------------------------------------------------------------------------
// A caller who is not a player

TEST_F(TournamentEntry, QuestionStandsAtRowsElevenAndThirteen)
{
    start_tournament();
    // The keys are read in order: "n" answers the question and the space dismisses the status
    // screen that follows.
    press("n ");
    const auto screens = screens_during([] { JOIN_TOURNAMENT(); });
    ASSERT_EQ(screens.size(), 2u) << "the question, then the status";
    CallerTerminal question;
    question.feed(screens[0]);
    // Columns count from 1, so this text starts in the fourteenth cell and the rest of the 80 must
    // be blank.
    EXPECT_EQ(
        question.cp437_row(11), row_with({ { 14, "A Vorlane Poker Tournament is currently in progress!" } }));
    EXPECT_EQ(question.cp437_row(13), row_with({ { 19, "Do you wish to join the tournament? <Y/n> " } }));
    EXPECT_EQ(question.colour_at(11, 14), colour_from_sgr("1;32"));
    EXPECT_EQ(question.colour_at(13, 19), colour_from_sgr("1;33"));
    for (int row : { 1, 10, 12, 14, 22 })
        EXPECT_EQ(question.cp437_row(row), BLANK_ROW) << "row " << row;
}

TEST_F(TournamentEntry, CallerWhoJoinsIsCountedAtOnceAndRecordedAtTheEnd)
{
    start_tournament();
    write(PLAYERS_FILE, two_others());
    // JOIN_TOURNAMENT reads both keys before it returns, so they have to be queued first: "y" for
    // the question, the space for the status screen.
    press("y ");
    const auto start = screens_during([] { EXPECT_EQ(JOIN_TOURNAMENT(), TS_PLAYER); });
    ASSERT_EQ(start.size(), 2u);
    CallerTerminal at_start;
    at_start.feed(start[1]);
    // Two records are in the file and the caller has none yet, so the third player is the caller,
    // added to the count for display.
    EXPECT_EQ(at_start.cp437_row(8), centred_row("NUMBER OF PLAYERS: 3"));
    EXPECT_FALSE(at_start.contains("YOUR TOURNAMENT BANKROLL"));
    EXPECT_EQ(file(PLAYERS_FILE), two_others()) << "nothing is written before the session ends";

    machine::session_bankroll = 730;
    RECORD_TOURNAMENT_RESULT();
    // A new player's record is appended after the existing ones, with the session's 730 as the
    // whole total and the played-today flag set.
    EXPECT_EQ(file(PLAYERS_FILE), two_others() + player_bytes(CALLER, 730, 1));
    EXPECT_EQ(tournament_status, TS_PLAYER);

    press("n");
    const auto end = screens_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_end); });
    ASSERT_EQ(end.size(), 1u);
    CallerTerminal at_end;
    at_end.feed(end[0]);
    EXPECT_EQ(at_end.cp437_row(8), centred_row("NUMBER OF PLAYERS: 3")) << "from the file alone now";
    // The caller's 730 is the largest of the three amounts, ahead of 300 and 120.
    EXPECT_EQ(at_end.cp437_row(12), centred_row("Jane Caller with $730"));
    // The heading was absent at the start because the caller had no stored record; now there is
    // one to show.
    EXPECT_EQ(at_end.cp437_row(14), row_with({ { 28, "YOUR TOURNAMENT BANKROLL" } }));
    EXPECT_EQ(at_end.cp437_row(16), centred_row("$730"));
}

TEST_F(TournamentEntry, TheFirstPlayerOfATournamentCreatesThePlayersFile)
{
    start_tournament();
    // A bare Enter takes the default answer, the capital Y in "<Y/n>".
    press("\r ");
    EXPECT_EQ(JOIN_TOURNAMENT(), TS_PLAYER);
    // A session that ends with nothing still counts: the record is written with 0 and the flag
    // set, so the caller is a player from then on.
    machine::session_bankroll = 0;
    RECORD_TOURNAMENT_RESULT();
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes(CALLER, 0, 1));
}

TEST_F(TournamentEntry, CallerWhoDeclinesSeesTheStatusTwiceAndLeavesThePlayersFileAlone)
{
    start_tournament();
    write(PLAYERS_FILE, two_others());
    press("n ");
    const auto start = screens_during([] { EXPECT_EQ(JOIN_TOURNAMENT(), TS_NOT_JOINED); });
    ASSERT_EQ(start.size(), 2u);
    CallerTerminal at_start;
    at_start.feed(start[1]);
    // The count stays at the two stored records, because a caller who declines is not added to it.
    EXPECT_EQ(at_start.cp437_row(8), centred_row("NUMBER OF PLAYERS: 2"));
    EXPECT_FALSE(at_start.contains("YOUR TOURNAMENT BANKROLL"));
    EXPECT_TRUE(at_start.contains("< PRESS ANY KEY TO CONTINUE >"));

    machine::session_bankroll = 900;
    RECORD_TOURNAMENT_RESULT();
    EXPECT_EQ(file(PLAYERS_FILE), two_others());

    press("n");
    const auto end = screens_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_end); });
    ASSERT_EQ(end.size(), 1u) << "declining the history shows no more";
    CallerTerminal at_end;
    at_end.feed(end[0]);
    EXPECT_FALSE(at_end.contains("YOUR TOURNAMENT BANKROLL"));
    EXPECT_EQ(at_end.find("DO YOU WISH TO VIEW TOURNAMENT HISTORY? <Y/n>"),
        std::make_optional(std::pair { 22, 17 }));
    // All three keys were read: "n" and the space at the start, then "n" for the history question.
    EXPECT_EQ(keys_left(), 0);
}

// ---------------------------------------------------------------------------------------------
// A player

TEST_F(TournamentEntry, SecondSessionOfTheDayIsShownTheNoticeAndDoesNotCount)
{
    start_tournament();
    // The caller's flag is already 1, and that is what makes JOIN_TOURNAMENT return
    // TS_PLAYED_TODAY instead of TS_PLAYER.
    const std::string players = player_bytes("Al Other", 300, 1) + player_bytes(CALLER, 400, 1);
    write(PLAYERS_FILE, players);
    press(" ");
    const auto start = screens_during([] { EXPECT_EQ(JOIN_TOURNAMENT(), TS_PLAYED_TODAY); });
    ASSERT_EQ(start.size(), 1u) << "a player is not asked";
    CallerTerminal at_start;
    at_start.feed(start[0]);
    EXPECT_TRUE(at_start.contains("ATTENTION: TOURNAMENT PLAYER"));
    EXPECT_EQ(at_start.cp437_row(16), centred_row("$400"));

    // If this session were counted, the stored 400 would become 5400 and the comparison below
    // would fail.
    machine::session_bankroll = 5000;
    RECORD_TOURNAMENT_RESULT();
    EXPECT_EQ(file(PLAYERS_FILE), players);
    EXPECT_EQ(tournament_status, TS_PLAYED_TODAY);
}

TEST_F(TournamentEntry, FirstSessionAfterADailyRunAddsToTheTotalInPlace)
{
    start_tournament();
    // The caller's record sits between two others, so an append or a write at the wrong offset
    // would disturb the expected bytes. The 400 stored plus the 250 of this session gives 650, and
    // only the caller's flag turns to 1.
    write(PLAYERS_FILE,
        player_bytes("Al Other", 300, 0) + player_bytes(CALLER, 400, 0) + player_bytes("Cy", 5, 0));
    press(" ");
    const auto start = screens_during([] { EXPECT_EQ(JOIN_TOURNAMENT(), TS_PLAYER); });
    ASSERT_EQ(start.size(), 1u) << "a player is not asked";
    CallerTerminal at_start;
    at_start.feed(start[0]);
    EXPECT_EQ(at_start.cp437_row(16), centred_row("$400"));
    EXPECT_FALSE(at_start.contains("ATTENTION"));

    machine::session_bankroll = 250;
    RECORD_TOURNAMENT_RESULT();
    EXPECT_EQ(file(PLAYERS_FILE),
        player_bytes("Al Other", 300, 0) + player_bytes(CALLER, 650, 1) + player_bytes("Cy", 5, 0));
}

TEST_F(TournamentEntry, NamesThatDifferOnlyInLetterCaseAreTwoPlayers)
{
    start_tournament();
    // The flag is 1, so a match that ignored letter case would give TS_PLAYED_TODAY with no
    // question, rather than TS_PLAYER after two screens.
    const std::string lower_case = player_bytes("jane caller", 400, 1);
    write(PLAYERS_FILE, lower_case);
    press("y ");
    const auto start = screens_during([] { EXPECT_EQ(JOIN_TOURNAMENT(), TS_PLAYER); });
    EXPECT_EQ(start.size(), 2u) << "Jane Caller is asked to join";
    machine::session_bankroll = 60;
    RECORD_TOURNAMENT_RESULT();
    EXPECT_EQ(file(PLAYERS_FILE), lower_case + player_bytes(CALLER, 60, 1));
}

// One addition to check: the amount already in the caller's record, what the session brings, and
// the amount that must be stored afterwards.
struct TotalCase {
    std::int32_t stored;
    std::int32_t session_result;
    std::int32_t total;
};

// The total stops at the largest amount the field holds instead of wrapping negative.
TEST_F(TournamentEntry, TotalStopsAtTheLargestAmount)
{
    // The field's limit is 2,147,483,647. The first sum lands on it exactly and the second is one
    // past it, so both store the same total. The fourth stays below it and must not be clipped,
    // and the last adds nothing but still sets the flag.
    const TotalCase cases[] = {
        { 2'147'483'000, 647, INT32_MAX },
        { 2'147'483'000, 648, INT32_MAX },
        { INT32_MAX, machine::MONEY_CAP, INT32_MAX },
        { 2'000'000'000, 99'000'000, 2'099'000'000 },
        { 400, 0, 400 },
    };
    start_tournament();
    for (const TotalCase& sum : cases) {
        SCOPED_TRACE(std::to_string(sum.stored) + " + " + std::to_string(sum.session_result));
        // Each round starts from a fresh record with the flag at 0, so the previous case's total
        // does not carry over.
        write(PLAYERS_FILE, player_bytes(CALLER, sum.stored, 0));
        tournament_status = TS_PLAYER;
        // The state is set by hand in place of a call to JOIN_TOURNAMENT, so no keys or screens
        // are needed. The start date and the seven days match the file that start_tournament
        // writes.
        joined_tournament = { true, "March 1, 1994", 7, 0 };
        machine::session_bankroll = sum.session_result;
        RECORD_TOURNAMENT_RESULT();
        EXPECT_EQ(file(PLAYERS_FILE), player_bytes(CALLER, sum.total, 1));
    }
}

// ---------------------------------------------------------------------------------------------
// Names from the BBS

TEST_F(TournamentEntry, NameHoldingAnEscapeIsStoredAsGivenAndShownSafely)
{
    // The name carries a clear-screen sequence. The X after it tells it apart from the clears the
    // door itself sends, so the search below can look for the name's bytes alone.
    const std::string name = "Eve\x1b[2JX";
    door::door_info.caller_name = name;
    start_tournament();
    press("y ");
    JOIN_TOURNAMENT();
    machine::session_bankroll = 75;
    RECORD_TOURNAMENT_RESULT();
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes(name.c_str(), 75, 1));

    // The next session finds the same record by the same bytes.
    tournament_status = TS_NONE;
    // No question comes this time, so the space dismisses the status screen and "n" declines the
    // history at the end.
    press(" n");
    const std::string sent = sent_during([] {
        EXPECT_EQ(JOIN_TOURNAMENT(), TS_PLAYED_TODAY);
        SHOW_TOURNAMENT_STATUS(StatusMoment::at_end);
    });
    EXPECT_EQ(sent.find("\x1b[2JX"), std::string::npos);
    CallerTerminal at_end;
    at_end.feed(screens_in(sent).back());
    // The escape byte alone is replaced by "?" on screen; the characters after it are harmless
    // text and stay as they are.
    EXPECT_EQ(at_end.cp437_row(12), centred_row("Eve?[2JX with $75"));
}

// ---------------------------------------------------------------------------------------------
// Damaged files

// tournmnt.fil is there but holds no whole record: a tournament runs, so the caller is asked,
// but the status screen has nothing to show and stays away; the result is still recorded.
class TournamentEntryUnreadableInfo : public TournamentEntry {
protected:
    // Runs a whole session for a caller without a record. The status stays TS_JOINED_NOW here,
    // where a join with a readable tournmnt.fil returns TS_PLAYER, and both lead to an appended
    // record.
    void expect_joined_without_status_screen()
    {
        // The space is left for a status screen that must not appear, so one key has to remain
        // after each step.
        press("y ");
        const auto screens = screens_during([] { EXPECT_EQ(JOIN_TOURNAMENT(), TS_JOINED_NOW); });
        EXPECT_EQ(screens.size(), 1u) << "the question alone";
        EXPECT_EQ(keys_left(), 1) << "no status screen waited for a key";
        machine::session_bankroll = 120;
        RECORD_TOURNAMENT_RESULT();
        EXPECT_EQ(file(PLAYERS_FILE), player_bytes(CALLER, 120, 1));
        EXPECT_EQ(sent_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_end); }), "");
        EXPECT_EQ(keys_left(), 1) << "nor asked about the history";
    }
};

TEST_F(TournamentEntryUnreadableInfo, ShortFile)
{
    // The whole record is 26 bytes, so 25 leaves it one byte short.
    write(TOURNAMENT_INFO_FILE, info_bytes("March 1, 1994", 7, 0, 6).substr(0, 25));
    expect_joined_without_status_screen();
}

TEST_F(TournamentEntryUnreadableInfo, DirectoryInPlaceOfTheFile)
{
    // A directory makes the name exist while no record can be read from it. ASSERT stops the test
    // if the setup itself fails.
    ASSERT_EQ(mkdir(directory.file_path(TOURNAMENT_INFO_FILE).c_str(), 0755), 0);
    expect_joined_without_status_screen();
}

TEST_F(TournamentEntry, PlayersFileThatCannotBeWrittenRecordsNothing)
{
    start_tournament();
    // A directory cannot be opened for writing even by a privileged user, which a read-only file
    // would not guarantee.
    ASSERT_EQ(mkdir(directory.file_path(PLAYERS_FILE).c_str(), 0755), 0);
    tournament_status = TS_JOINED_NOW;
    RECORD_TOURNAMENT_RESULT();
    EXPECT_EQ(COUNT_RECORDS(PLAYERS_FILE, TOURNAMENT_PLAYER_SIZE), 0u);
}

// ---------------------------------------------------------------------------------------------
// The end of the session

TEST_F(TournamentEntry, SessionAlreadyEndedExitsWithCodeOneAndWritesNothing)
{
    start_tournament();
    press("y ");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // queued keys would have let the join go through, so it is the ended session that stops it.
    expect_session_end_exit([] { JOIN_TOURNAMENT(); });
    EXPECT_FALSE(exists(PLAYERS_FILE));
    EXPECT_EQ(tournament_status, TS_NONE);
}

} // namespace
