// The daily tournament event run in this process over a scratch working directory, day after
// day: counting, clearing the marks, filing the winner, trimming the history, and the
// damaged or missing files it must step around.
#include "tournament/daily_event.h"

#include "records/update_score_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>

#include <gtest/gtest.h>

#include "tournament/tournament_fixture.h"

namespace {

using namespace tournament;
using namespace tournament_test;

// Plants tournament files in a scratch working directory, runs RUN_TOURNAMENT_EVENT and compares
// the bytes of the files it leaves. The directory is the only state the steps of a test share, so
// a later run starts from what the earlier one left, and the tests that loop over cases remove or
// overwrite the files between cases. The directory listing adds what byte comparisons would miss:
// a file that should have gone or a scratch file left over. The last test calls
// PICK_TOURNAMENT_WINNER directly and looks at the record it returns.
class TournamentDailyEvent : public TournamentDirectoryTest {
protected:
    // Every name in the working directory, to see that no scratch file is left behind. The data
    // files' lock file is made once and stays, whatever the run did.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        DIR* listing = opendir(".");
        if (listing == nullptr)
            return found;
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != ".." && name != records::DATA_LOCK_FILE)
                found.insert(name);
        }
        closedir(listing);
        return found;
    }
};

TEST_F(TournamentDailyEvent, WithoutATournamentNothingHappens)
{
    // Ann's mark of 1 would turn to 0 if the run touched the players without a tournament file.
    write(PLAYERS_FILE, player_bytes("Ann", 100, 1));
    write(HISTORY_FILE, history_bytes(3));
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(names(), (std::set<std::string> { PLAYERS_FILE, HISTORY_FILE }));
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 100, 1));
    EXPECT_EQ(file(HISTORY_FILE), history_bytes(3));
}

TEST_F(TournamentDailyEvent, DaysBeforeTheLastCountAndClearEveryMark)
{
    // The numbers after the start date are the length in days, the restart flag and the days
    // elapsed. Here 2 of 5 days are gone, so the run makes it 3 and the tournament goes on.
    write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 5, 1, 2));
    write(
        PLAYERS_FILE, player_bytes("Ann", 100, 1) + player_bytes("Bob", 250, 0) + player_bytes("Cy", 75, 1));

    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes("January 2, 1994", 5, 1, 3));
    // Only the mark changes: names, bankrolls and the order of the records stay, and Bob, already
    // at 0, is written back the same.
    EXPECT_EQ(file(PLAYERS_FILE),
        player_bytes("Ann", 100, 0) + player_bytes("Bob", 250, 0) + player_bytes("Cy", 75, 0));

    RUN_TOURNAMENT_EVENT(); // a second run the same day counts a second day
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes("January 2, 1994", 5, 1, 4));
    EXPECT_FALSE(exists(HISTORY_FILE));
    EXPECT_EQ(names(), (std::set<std::string> { TOURNAMENT_INFO_FILE, PLAYERS_FILE }));
}

TEST_F(TournamentDailyEvent, ADayWithoutPlayersOnlyCounts)
{
    write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 3, 0, 0));
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes("January 2, 1994", 3, 0, 1));
    // The listing also shows that clearing the marks does not create an empty players file.
    EXPECT_EQ(names(), (std::set<std::string> { TOURNAMENT_INFO_FILE }));
}

TEST_F(TournamentDailyEvent, TheLastDayFilesTheWinnerAndEndsTournamentPlay)
{
    // A tournament of one day ends at the first run after its setup.
    write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 1, 0, 0));
    // Bob and Cy tie at 300 and the later record wins, so Cy is filed. Di comes later still, but
    // 299 is too low. Cy's mark is 0, so a player need not have played that day to win.
    write(PLAYERS_FILE,
        player_bytes("Ann", 100, 1) + player_bytes("Bob", 300, 1) + player_bytes("Cy", 300, 0)
            + player_bytes("Di", 299, 1));
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(names(), (std::set<std::string> { HISTORY_FILE }));
    EXPECT_EQ(file(HISTORY_FILE), winner_bytes("January 2, 1994", TODAY, "Cy", 300));
}

TEST_F(TournamentDailyEvent, TheLastDayWithAutoRestartStartsTheNextTournamentToday)
{
    // Day 6 of 7 becomes 7, which reaches the length and makes this run the last one.
    write(TOURNAMENT_INFO_FILE, info_bytes("February 28, 1994", 7, 1, 6));
    write(PLAYERS_FILE, player_bytes("Ann", 1250, 1) + player_bytes("Bob", 300, 0));
    write(HISTORY_FILE, history_bytes(2));
    RUN_TOURNAMENT_EVENT();
    // The new tournament keeps the length of 7 and the restart flag; only the start date and the
    // elapsed days are set anew.
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, 7, 1, 0));
    EXPECT_FALSE(exists(PLAYERS_FILE)) << "everyone starts the new tournament as a non-player";
    EXPECT_EQ(file(HISTORY_FILE), history_bytes(2) + winner_bytes("February 28, 1994", TODAY, "Ann", 1250));
    EXPECT_EQ(names(), (std::set<std::string> { TOURNAMENT_INFO_FILE, HISTORY_FILE }));
}

TEST_F(TournamentDailyEvent, ATournamentThatNobodyPlayedFilesNoWinner)
{
    struct Case {
        const char* what;
        const char* players; // null: no tournmnt.ply
        int auto_restart;
    };
    const Case cases[] = {
        { "no players file, no restart", nullptr, 0 },
        { "no players file, restart", nullptr, 1 },
        { "players file without a whole record, no restart", "Ann", 0 },
        { "players file without a whole record, restart", "", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        directory.remove(TOURNAMENT_INFO_FILE);
        directory.remove(PLAYERS_FILE);
        write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 2, c.auto_restart, 1));
        // An empty string is not null, so the last case plants a players file of no bytes, while a
        // null plants none.
        if (c.players)
            write(PLAYERS_FILE, c.players);
        RUN_TOURNAMENT_EVENT();
        EXPECT_FALSE(exists(HISTORY_FILE));
        // A players file is removed at the end of a tournament even when no winner could be read
        // from it.
        EXPECT_FALSE(exists(PLAYERS_FILE));
        if (c.auto_restart) {
            EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, 2, 1, 0));
        } else {
            EXPECT_FALSE(exists(TOURNAMENT_INFO_FILE));
        }
    }
}

TEST_F(TournamentDailyEvent, AFullHistoryDropsItsOldestAndLongerOnesGrow)
{
    struct Case {
        int before;
        int kept_from; // the first old winner still there afterwards
    };
    // Only a history of exactly ten loses its oldest record: 9 grows to 10, 10 stays at 10, but 11
    // grows to 12 and 12 to 13. A longer history is not cut back to ten.
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 9, 1 }, { 10, 2 }, { 11, 1 }, { 12, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE("history of " + std::to_string(c.before));
        directory.remove(HISTORY_FILE);
        if (c.before > 0)
            write(HISTORY_FILE, history_bytes(c.before));
        // The run before restarted the tournament with no days elapsed, so each case has to put it
        // back on its last day: 2 of 3 gone.
        write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 3, 1, 2));
        write(PLAYERS_FILE, player_bytes("Newest", 777, 1));
        RUN_TOURNAMENT_EVENT();

        // A history record is 79 bytes. For 10 winners kept_from is 2, so (2 - 1) * 79 skips the
        // first record; for the other cases the offset is 0, which is valid even for the empty
        // history.
        std::string expected = history_bytes(c.before).substr(static_cast<std::size_t>(c.kept_from - 1) * 79)
            + winner_bytes("January 2, 1994", TODAY, "Newest", 777);
        EXPECT_EQ(file(HISTORY_FILE), expected);
        EXPECT_FALSE(exists(TEMPORARY_HISTORY_FILE));
    }
}

TEST_F(TournamentDailyEvent, ATemporaryHistoryLeftByAnInterruptedRunIsEmptiedFirst)
{
    // Were the new history added after these bytes, the four old records and the partial one would
    // come before the nine that are kept.
    write(TEMPORARY_HISTORY_FILE, history_bytes(4) + "half a record");
    write(HISTORY_FILE, history_bytes(10));
    write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 3, 0, 2));
    write(PLAYERS_FILE, player_bytes("Newest", 777, 1));
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(HISTORY_FILE),
        history_bytes(10).substr(79) + winner_bytes("January 2, 1994", TODAY, "Newest", 777));
    EXPECT_EQ(names(), (std::set<std::string> { HISTORY_FILE }));
}

TEST_F(TournamentDailyEvent, AHistoryThatCannotBeReadIsLeftAloneAndTheRunGoesOn)
{
    // A folder under the history's name exists but cannot be read as a file, so the winner cannot
    // be filed. The tournament must still restart and the players file must still go.
    ASSERT_EQ(mkdir(HISTORY_FILE, 0755), 0);
    write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 3, 1, 2));
    write(PLAYERS_FILE, player_bytes("Newest", 777, 1));
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, 3, 1, 0));
    EXPECT_FALSE(exists(PLAYERS_FILE));
    EXPECT_EQ(names(), (std::set<std::string> { TOURNAMENT_INFO_FILE, HISTORY_FILE }));
}

TEST_F(TournamentDailyEvent, ADamagedTournamentFileIsNeitherCountedNorDeleted)
{
    // The three are 0, 7 and 25 bytes long. The last is cut from a tournament on its final day, so
    // taking it as whole could end the tournament and file Ann as the winner.
    const std::string damaged[] = { "", "March 7", info_bytes("January 2, 1994", 1, 0, 0).substr(0, 25) };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE("tournmnt.fil of " + std::to_string(bytes.size()) + " bytes");
        write(TOURNAMENT_INFO_FILE, bytes);
        write(PLAYERS_FILE, player_bytes("Ann", 100, 1));
        write(HISTORY_FILE, history_bytes(10));
        RUN_TOURNAMENT_EVENT();
        EXPECT_EQ(file(TOURNAMENT_INFO_FILE), bytes);
        EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 100, 1));
        EXPECT_EQ(file(HISTORY_FILE), history_bytes(10));
        EXPECT_EQ(names(), (std::set<std::string> { TOURNAMENT_INFO_FILE, PLAYERS_FILE, HISTORY_FILE }));
    }

    // The players and the full history of the last loop pass are still in place and serve this
    // case too.
    directory.remove(TOURNAMENT_INFO_FILE);
    ASSERT_EQ(mkdir(TOURNAMENT_INFO_FILE, 0755), 0);
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 100, 1));
    EXPECT_EQ(file(HISTORY_FILE), history_bytes(10));
}

TEST_F(TournamentDailyEvent, ATournamentRunsItsDaysAndRestartsWithTheSameLength)
{
    write(TOURNAMENT_INFO_FILE, info_bytes("March 1, 1994", 3, 1, 0));

    // Day 1: Ann plays; the run clears her mark.
    write(PLAYERS_FILE, player_bytes("Ann", 80, 1));
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes("March 1, 1994", 3, 1, 1));
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 80, 0));

    // Day 2: Bob joins and passes her.
    write(PLAYERS_FILE, player_bytes("Ann", 80, 0) + player_bytes("Bob", 120, 1));
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes("March 1, 1994", 3, 1, 2));
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 80, 0) + player_bytes("Bob", 120, 0));
    EXPECT_FALSE(exists(HISTORY_FILE));

    // Day 3: the last; Bob wins and the next tournament of three days starts.
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(HISTORY_FILE), winner_bytes("March 1, 1994", TODAY, "Bob", 120));
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, 3, 1, 0));
    EXPECT_FALSE(exists(PLAYERS_FILE));

    // The new tournament counts from its own start.
    RUN_TOURNAMENT_EVENT();
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, 3, 1, 1));
    // The history still holds the one winner, so the first day of the new tournament files nobody.
    EXPECT_EQ(file(HISTORY_FILE), winner_bytes("March 1, 1994", TODAY, "Bob", 120));
}

TEST_F(TournamentDailyEvent, TheWinnerTakesTheStartDateFromTheFileAndTodayAsItsEnd)
{
    EXPECT_FALSE(PICK_TOURNAMENT_WINNER());
    write(TOURNAMENT_INFO_FILE, info_bytes("December 31, 1993", 9, 0, 8));
    EXPECT_FALSE(PICK_TOURNAMENT_WINNER()) << "no players file";
    // Bankrolls of zero still give a winner, and the tie goes to the later record, Bob.
    write(PLAYERS_FILE, player_bytes("Ann", 0, 0) + player_bytes("Bob", 0, 0));
    std::optional<TOURNAMENT_WINNER> winner = PICK_TOURNAMENT_WINNER();
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->start_date, "December 31, 1993");
    EXPECT_EQ(winner->stop_date, TODAY);
    EXPECT_EQ(winner->winner_name, "Bob");
    EXPECT_EQ(winner->bankroll, 0);
}

} // namespace
