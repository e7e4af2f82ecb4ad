// The tournament status and history screens as the caller's terminal shows them: every row,
// column and colour, the sections each standing brings, the leader, the history rows, the
// files that are missing or damaged, and the end of a session that has ended.
#include "tournament/status_screens.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "door/door_info.h"
#include "support/caller_terminal.h"
#include "support/working_directory.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_session.h"

namespace {

using namespace tournament;
using namespace tournament_test;
using test_support::CallerTerminal;
using test_support::colour_from_sgr;

// Colours are written as the parameters of the terminal's colour sequence: a leading 0 gives the
// normal colour and a leading 1 the bright one. colour_from_sgr() turns them into the value that
// colour_at() is compared with.
constexpr const char* GREEN = "0;32";
constexpr const char* BRIGHT_GREEN = "1;32";
constexpr const char* BRIGHT_RED = "1;31";
constexpr const char* YELLOW = "1;33";
constexpr const char* BRIGHT_WHITE = "1;37";

// With its 61 characters it starts in column 10 and ends in column 70, the same span as the rule
// below it.
constexpr std::string_view TITLE = "V O R L A N E   P O K E R   T O U R N A M E N T   S T A T U S";
// The leading blanks belong to the texts, which are placed from column 1. Changing them moves the
// line on the screen.
constexpr std::string_view NOTICE[] = {
    "                         ATTENTION: TOURNAMENT PLAYER",
    "    TOURNAMENT RECORDS INDICATE YOU HAVE ALREADY PLAYED VORLANE POKER TODAY!",
    " ADDITIONAL SESSIONS, PLAYED TODAY, WILL NOT CHANGE YOUR TOURNAMENT STATISTICS!",
};

// Both helpers set the global standing, queue the keys the screen will ask for, capture the output
// and replay it into the terminal. A failed ASSERT in a helper leaves only the helper; the test
// itself goes on.
class TournamentStatus : public TournamentSession {
protected:
    // The status screen at start for a standing, dismissed with a key.
    void show_at_start(TOURNAMENT_STATUS status)
    {
        tournament_status = status;
        // The key has to be waiting before the call, since the screen reads it in this same
        // thread. That no key is left afterwards shows that the screen did stop for it.
        press(" ");
        const auto screens = screens_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_start); });
        ASSERT_EQ(screens.size(), 1u);
        terminal.feed(screens[0]);
        EXPECT_EQ(keys_left(), 0);
    }
    // The status screen at end, the history declined.
    void show_at_end(TOURNAMENT_STATUS status)
    {
        tournament_status = status;
        // The "n" declines the history, so exactly one screen may come out; the history would be a
        // second one.
        press("n");
        const auto screens = screens_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_end); });
        ASSERT_EQ(screens.size(), 1u);
        terminal.feed(screens[0]);
        EXPECT_EQ(keys_left(), 0);
    }

    // Kept for the whole test. Where a test shows several screens, its checks for absent text also
    // need each new screen to have cleared the one before.
    CallerTerminal terminal;
};

// ---------------------------------------------------------------------------------------------
// The layout

TEST_F(TournamentStatus, EveryRowOfAPlayersScreenAtStart)
{
    start_tournament();
    // The caller has the highest bankroll of the three, so the same $1234 is expected both in the
    // leader's row and in the caller's own section.
    write(PLAYERS_FILE,
        player_bytes("Al Other", 300, 1) + player_bytes(CALLER, 1234, 0) + player_bytes("Bo", 5, 0));
    show_at_start(TS_PLAYER);
    // Entry 0 is row 1. Whole rows are compared, blank ones included, so a stray character
    // anywhere on the screen is caught.
    const std::string expected[25] = {
        row_with({ { 10, TITLE } }),
        row_with({ { 10, rule(61) } }),
        BLANK_ROW,
        centred_row("TOURNAMENT START DATE: March 1, 1994"),
        BLANK_ROW,
        centred_row("TOURNAMENT DURATION: 7 day(s)"),
        BLANK_ROW,
        centred_row("NUMBER OF PLAYERS: 3"),
        BLANK_ROW,
        row_with({ { 33, "CURRENT LEADER" } }),
        row_with({ { 33, rule(14) } }),
        centred_row("Jane Caller with $1234"),
        BLANK_ROW,
        row_with({ { 28, "YOUR TOURNAMENT BANKROLL" } }),
        row_with({ { 28, rule(24) } }),
        centred_row("$1234"),
        BLANK_ROW,
        BLANK_ROW,
        BLANK_ROW,
        BLANK_ROW,
        BLANK_ROW,
        row_with({ { 26, "< PRESS ANY KEY TO CONTINUE >" } }),
        BLANK_ROW,
        BLANK_ROW,
        BLANK_ROW,
    };
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(terminal.cp437_row(row), expected[row - 1]) << "row " << row;
    // The cursor waits in the last column of row 24, away from the text.
    EXPECT_EQ(terminal.cursor(), std::make_pair(24, 80));

    struct Colour {
        int row;
        int column;
        const char* sgr;
    };
    // Samples from the first and last cells of the texts: column 70 ends the title's rule (10 + 61
    // - 1), column 46 the rule below the leader's heading (33 + 14 - 1) and column 51 the one
    // below the bankroll's (28 + 24 - 1).
    const Colour colours[] = {
        { 1, 10, BRIGHT_GREEN },
        { 2, 70, BRIGHT_GREEN },
        { 4, 22, BRIGHT_WHITE },
        { 6, 26, BRIGHT_WHITE },
        { 8, 31, BRIGHT_WHITE },
        { 10, 33, GREEN },
        { 11, 46, GREEN },
        { 12, 30, BRIGHT_WHITE },
        { 14, 28, GREEN },
        { 15, 51, GREEN },
        { 16, 38, BRIGHT_WHITE },
        { 22, 26, YELLOW },
    };
    for (const Colour& colour : colours)
        EXPECT_EQ(terminal.colour_at(colour.row, colour.column), colour_from_sgr(colour.sgr))
            << colour.row << "," << colour.column;
}

// The notice takes rows 18 to 20. At the start a plain key prompt stands in row 22, while at the
// end the question about the history takes that row.
TEST_F(TournamentStatus, PlayedTodayNoticeAtStartAndAgainAtEnd)
{
    start_tournament();
    write(PLAYERS_FILE, player_bytes(CALLER, 400, 1));
    show_at_start(TS_PLAYED_TODAY);
    for (int line = 0; line < 3; ++line) {
        EXPECT_EQ(terminal.cp437_row(18 + line), row_with({ { 1, NOTICE[line] } })) << "line " << line;
        // Column 2 is a blank in the first two lines of the notice; the colour is checked on such
        // cells as well.
        EXPECT_EQ(terminal.colour_at(18 + line, 2), colour_from_sgr(BRIGHT_RED)) << "line " << line;
    }
    EXPECT_EQ(terminal.cp437_row(16), centred_row("$400"));

    show_at_end(TS_PLAYED_TODAY);
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(terminal.cp437_row(18 + line), row_with({ { 1, NOTICE[line] } })) << "line " << line;
    EXPECT_EQ(terminal.cp437_row(16), centred_row("$400"));
    EXPECT_EQ(terminal.cp437_row(21), BLANK_ROW);
    EXPECT_EQ(terminal.cp437_row(22), row_with({ { 17, "DO YOU WISH TO VIEW TOURNAMENT HISTORY? <Y/n> " } }));
    EXPECT_EQ(terminal.colour_at(22, 17), colour_from_sgr(YELLOW));
    // The question starts in column 17 and has 46 characters with its final space, which leaves
    // the cursor in column 63.
    EXPECT_EQ(terminal.cursor(), std::make_pair(22, 63)) << "the caller answers after the question";
}

struct StandingCase {
    const char* name;
    TOURNAMENT_STATUS status;
    bool bankroll_section;
    const char* players;
};

// Only players see their own bankroll; a caller who joined now is counted before their record
// exists, and turns into a player once the screen is dismissed.
TEST_F(TournamentStatus, SectionsOfEachStanding)
{
    // The file holds two records. For "joined now" the caller is added on top, 2 + 1 = 3, and this
    // happens although a record of the caller is in the file: the standing decides, not a search
    // for the name.
    const StandingCase cases[] = {
        { "not joined", TS_NOT_JOINED, false, "NUMBER OF PLAYERS: 2" },
        { "joined now", TS_JOINED_NOW, false, "NUMBER OF PLAYERS: 3" },
        { "player", TS_PLAYER, true, "NUMBER OF PLAYERS: 2" },
        { "played today", TS_PLAYED_TODAY, true, "NUMBER OF PLAYERS: 2" },
    };
    start_tournament();
    // The caller's record is there for every standing, so a missing bankroll section cannot come
    // from a missing record. The leader is Al Other with $300, so "$90" can appear only in the
    // caller's own section.
    write(PLAYERS_FILE, player_bytes("Al Other", 300, 1) + player_bytes(CALLER, 90, 1));
    for (const StandingCase& standing : cases) {
        SCOPED_TRACE(standing.name);
        show_at_start(standing.status);
        EXPECT_EQ(terminal.cp437_row(8), centred_row(standing.players));
        EXPECT_EQ(terminal.contains("YOUR TOURNAMENT BANKROLL"), standing.bankroll_section);
        EXPECT_EQ(terminal.contains("$90"), standing.bankroll_section);
        EXPECT_EQ(terminal.contains("ATTENTION"), standing.status == TS_PLAYED_TODAY);
        // Only the joined-now standing changes when the screen is dismissed; the others have to
        // come out as they went in.
        EXPECT_EQ(tournament_status, standing.status == TS_JOINED_NOW ? TS_PLAYER : standing.status);
    }
}

// At the end a new player's count comes from the file alone, and the screen leaves the
// standing as it was.
TEST_F(TournamentStatus, AtEndTheStandingIsLeftAsItIs)
{
    start_tournament();
    write(PLAYERS_FILE, player_bytes("Al Other", 300, 1));
    show_at_end(TS_JOINED_NOW);
    EXPECT_EQ(tournament_status, TS_JOINED_NOW);
    EXPECT_EQ(terminal.cp437_row(8), centred_row("NUMBER OF PLAYERS: 2"));
}

// The standing says player but the file has no record of the caller. The heading in row 14 still
// appears, and the amount's row stays blank instead of showing some default sum.
TEST_F(TournamentStatus, PlayerMissingFromTheFileGetsTheHeadingAlone)
{
    start_tournament();
    write(PLAYERS_FILE, player_bytes("Al Other", 300, 1));
    show_at_start(TS_PLAYER);
    EXPECT_EQ(terminal.cp437_row(14), row_with({ { 28, "YOUR TOURNAMENT BANKROLL" } }));
    EXPECT_EQ(terminal.cp437_row(16), BLANK_ROW);
}

// ---------------------------------------------------------------------------------------------
// The leader

struct LeaderCase {
    const char* name;
    // An empty string is a file without records. It needs a marker different from the one for no
    // file at all, although both lead to NONE and a count of 0.
    std::string players; // tournmnt.ply's bytes; "<missing>" for no file
    std::string row_12;
    const char* count;
};

TEST_F(TournamentStatus, Leader)
{
    // Of Al 500, Bo 700, Cy 700 and Di 20 the leader is Cy, so an equal bankroll further on
    // replaces the earlier one. Bo's 900 in the cut-off record neither leads nor counts. In the
    // last name the bell and the Escape each turn into a question mark and "[31m" stays as plain
    // text, so a name cannot change the terminal's colours.
    const LeaderCase cases[] = {
        { "no players' file", "<missing>", row_with({ { 38, "NONE" } }), "NUMBER OF PLAYERS: 0" },
        { "an empty players' file", "", row_with({ { 38, "NONE" } }), "NUMBER OF PLAYERS: 0" },
        { "equal highest: the later record",
            player_bytes("Al", 500) + player_bytes("Bo", 700) + player_bytes("Cy", 700)
                + player_bytes("Di", 20),
            centred_row("Cy with $700"), "NUMBER OF PLAYERS: 4" },
        { "the highest first", player_bytes("Al", 900) + player_bytes("Bo", 700), centred_row("Al with $900"),
            "NUMBER OF PLAYERS: 2" },
        { "a partial record is not counted", player_bytes("Al", 10) + player_bytes("Bo", 900).substr(0, 40),
            centred_row("Al with $10"), "NUMBER OF PLAYERS: 1" },
        { "a control character in a name", player_bytes("Al\x07\x1b[31m", 10),
            centred_row("Al??[31m with $10"), "NUMBER OF PLAYERS: 1" },
    };
    start_tournament();
    for (const LeaderCase& leader : cases) {
        SCOPED_TRACE(leader.name);
        // The file of the case before must not remain, or the case without a file would read it.
        directory.remove(PLAYERS_FILE);
        if (leader.players != "<missing>")
            write(PLAYERS_FILE, leader.players);
        show_at_start(TS_NOT_JOINED);
        EXPECT_EQ(terminal.cp437_row(12), leader.row_12);
        // Column 38 lies inside every text expected here: NONE starts there, and the centred ones
        // begin before it and end after it.
        EXPECT_EQ(terminal.colour_at(12, 38), colour_from_sgr(BRIGHT_WHITE));
        EXPECT_EQ(terminal.cp437_row(8), centred_row(leader.count));
    }
}

// ---------------------------------------------------------------------------------------------
// No tournament, or none that can be read

struct InfoCase {
    // When as_directory is set the bytes are not used, as a directory is made in place of the
    // file.
    const char* name;
    bool as_directory;
    std::string bytes;
};

// Neither moment shows anything or waits for a key: at the start the key stays unread, at the
// end no question is asked.
TEST_F(TournamentStatus, NothingWithoutAReadableTournament)
{
    const InfoCase cases[] = {
        { "no tournmnt.fil", false, "<missing>" },
        { "an empty tournmnt.fil", false, "" },
        { "a short tournmnt.fil", false, info_bytes("March 1, 1994", 7, 0, 6).substr(0, 25) },
        { "a directory in its place", true, "" },
    };
    for (const InfoCase& info : cases) {
        SCOPED_TRACE(info.name);
        // Every case gets a fresh directory. The two objects are destroyed in reverse order, so
        // the one for the working directory goes before the directory itself.
        test_support::ScratchDirectory scratch;
        const test_support::WorkingDirectory inside(scratch.path());
        ASSERT_TRUE(inside.entered());
        if (info.as_directory)
            ASSERT_EQ(mkdir(TOURNAMENT_INFO_FILE, 0755), 0);
        else if (info.bytes != "<missing>")
            scratch.write_file(TOURNAMENT_INFO_FILE, info.bytes);
        write(PLAYERS_FILE, player_bytes(CALLER, 10, 1));
        for (const TOURNAMENT_STATUS status : { TS_NOT_JOINED, TS_JOINED_NOW, TS_PLAYED_TODAY }) {
            tournament_status = status;
            // One key serves both calls because neither may read it. The "y" would also bring up
            // the history if the end screen asked its question after all.
            press("y");
            EXPECT_EQ(sent_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_start); }), "");
            EXPECT_EQ(sent_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_end); }), "");
            EXPECT_EQ(keys_left(), 1);
            EXPECT_EQ(tournament_status, status);
            // Takes the unread key away again. Otherwise the next standing would begin with one
            // key waiting and keys_left() would give 2.
            drivers::SERIAL_READ_BYTE();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The session has ended

TEST_F(TournamentStatus, SessionAlreadyEndedExitsWithCodeOne)
{
    start_tournament();
    // With keys waiting, a screen that carried on after the end of the session would have input to
    // go on with, so the exit cannot be put down to missing keys.
    press("y ");
    expect_session_end_exit([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_start); });
    expect_session_end_exit([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_end); });
    expect_session_end_exit([] { SHOW_TOURNAMENT_HISTORY(); });
}

// ---------------------------------------------------------------------------------------------
// The history screen

class TournamentHistory : public TournamentStatus {
protected:
    // The history reached from the status screen at end: "y" to the question, a key to leave.
    void show_history()
    {
        // The tournament is needed because the history is reached through the status screen, which
        // shows nothing without one. Tests write their history file before they call this.
        start_tournament();
        tournament_status = TS_NOT_JOINED;
        // The "y" answers the question on the first screen and the space dismisses the second.
        // Both are queued up front and both must be used up.
        press("y ");
        const auto screens = screens_during([] { SHOW_TOURNAMENT_STATUS(StatusMoment::at_end); });
        ASSERT_EQ(screens.size(), 2u) << "the status, then the history";
        // Only the second screen is replayed, so the checks do not depend on what the status
        // screen looked like.
        terminal.feed(screens[1]);
        EXPECT_EQ(keys_left(), 0);
    }

    // A winner's row: dates at columns 1 and 22, the name at 43, the amount at 71.
    static std::string winner_row(
        const std::string& start, const std::string& stop, const std::string& name, const std::string& amount)
    {
        return row_with({ { 1, start }, { 22, stop }, { 43, name }, { 71, amount } });
    }
};

bool is_box_drawing(std::uint8_t byte)
{
    // In code page 437 the line, corner and crossing characters lie next to each other from 0xB3
    // to 0xDA, so one range covers them all.
    return byte >= 0xB3 && byte <= 0xDA;
}

// A word is three rows high; rows and columns count from 1, and the last column still belongs to
// the word.
struct ArtWord {
    const char* word;
    int top_row;
    int first_column;
    int last_column;
};

// The exact shape of the letters is left open. What is fixed is the rectangle of each word, its
// colour, the kind of characters in it, and blank cells around it apart from the plain words at
// the sides.
TEST_F(TournamentHistory, LargeLettersStayWithinTheirColumns)
{
    show_history();
    const ArtWord words[] = { { "TOURNAMENT", 1, 15, 66 }, { "HISTORY", 4, 24, 57 } };
    bool single_line = false;
    bool double_line = false;
    for (const ArtWord& word : words) {
        SCOPED_TRACE(word.word);
        bool reaches_first = false;
        bool reaches_last = false;
        for (int row = word.top_row; row < word.top_row + 3; ++row) {
            // The string starts at offset 0 for column 1, hence the column minus one in each
            // access.
            const std::string cells = terminal.cp437_row(row);
            reaches_first = reaches_first || cells[word.first_column - 1] != ' ';
            reaches_last = reaches_last || cells[word.last_column - 1] != ' ';
            for (int column = 1; column <= 80; ++column) {
                const auto byte = static_cast<std::uint8_t>(cells[column - 1]);
                if (column >= word.first_column && column <= word.last_column) {
                    EXPECT_TRUE(byte == ' ' || is_box_drawing(byte))
                        << row << "," << column << ": " << int(byte);
                    // Blanks between the strokes are checked too, so the whole rectangle has to be
                    // drawn in the one colour.
                    EXPECT_EQ(terminal.colour_at(row, column), colour_from_sgr(BRIGHT_GREEN))
                        << row << "," << column;
                    single_line = single_line || byte == 0xB3 || byte == 0xC4 || byte == 0xC7 || byte == 0xB6;
                    double_line = double_line || byte == 0xBA || byte == 0xCD;
                }
            }
        }
        // It is enough for one of the three rows to touch the first column and one the last. This
        // pins the width of the word without asking for strokes in every row.
        EXPECT_TRUE(reaches_first && reaches_last);
    }
    // Collected over both words together: the art must contain single as well as double lines.
    EXPECT_TRUE(single_line && double_line);

    // Outside the art only the plain words on both sides.
    const std::string art_row_3 = terminal.cp437_row(3).substr(14, 52);
    // The art as it was drawn is cut out and used in the expected row below, so only what stands
    // around it is tested.
    const std::string art_row_4 = terminal.cp437_row(4).substr(23, 34);
    // The row's own middle is put back into an otherwise blank row. The two are equal only if
    // nothing stands in columns 1 to 14 and 67 to 80.
    EXPECT_EQ(terminal.cp437_row(1), row_with({ { 15, terminal.cp437_row(1).substr(14, 52) } }));
    EXPECT_EQ(terminal.cp437_row(2), row_with({ { 15, terminal.cp437_row(2).substr(14, 52) } }));
    EXPECT_EQ(terminal.cp437_row(3), row_with({ { 5, "VORLANE" }, { 15, art_row_3 }, { 70, "VORLANE" } }));
    EXPECT_EQ(terminal.cp437_row(4), row_with({ { 6, "POKER" }, { 24, art_row_4 }, { 71, "POKER" } }));
    EXPECT_EQ(terminal.cp437_row(5), row_with({ { 24, terminal.cp437_row(5).substr(23, 34) } }));
    EXPECT_EQ(terminal.cp437_row(6), row_with({ { 24, terminal.cp437_row(6).substr(23, 34) } }));
    // First cell of the left word and last cell of the right word in each row: VORLANE ends in
    // column 76 (70 + 7 - 1) and POKER in column 75 (71 + 5 - 1).
    for (const auto& [row, column] : { std::pair { 3, 5 }, { 3, 76 }, { 4, 6 }, { 4, 75 } })
        EXPECT_EQ(terminal.colour_at(row, column), colour_from_sgr(BRIGHT_GREEN)) << row << "," << column;
}

TEST_F(TournamentHistory, RuleHeadingsAndPrompt)
{
    show_history();
    EXPECT_EQ(terminal.cp437_row(7), rule(80));
    EXPECT_EQ(terminal.colour_at(7, 1), colour_from_sgr(YELLOW));
    EXPECT_EQ(terminal.colour_at(7, 80), colour_from_sgr(YELLOW));
    // The headings start in the same columns as the values in winner_row(), so moving a column
    // means changing both.
    EXPECT_EQ(terminal.cp437_row(8),
        row_with({ { 1, "START DATE" }, { 22, "STOP DATE" }, { 43, "WINNER" }, { 71, "BANKROLL" } }));
    EXPECT_EQ(terminal.cp437_row(9),
        row_with({ { 1, "~~~~~~~~~~" }, { 22, "~~~~~~~~~" }, { 43, "~~~~~~" }, { 71, "~~~~~~~~" } }));
    // Both ends of the heading row, 78 being 71 + 8 - 1, and two cells of the underlines, 48 being
    // 43 + 6 - 1.
    for (const auto& [row, column] : { std::pair { 8, 1 }, { 8, 78 }, { 9, 22 }, { 9, 48 } })
        EXPECT_EQ(terminal.colour_at(row, column), colour_from_sgr(GREEN)) << row << "," << column;
    EXPECT_EQ(terminal.cp437_row(22), row_with({ { 26, "< PRESS ANY KEY TO CONTINUE >" } }));
    EXPECT_EQ(terminal.colour_at(22, 26), colour_from_sgr(YELLOW));
    EXPECT_EQ(terminal.cursor(), std::make_pair(24, 80));
}

TEST_F(TournamentHistory, TenWinnersFillRowsTenToNineteen)
{
    write(HISTORY_FILE, history_bytes(10));
    show_history();
    for (int k = 0; k < 10; ++k) {
        // Records are numbered from 1: k = 0 gives "Winner 1" with $100 in row 10, and k = 9 gives
        // "Winner 10" with $1000 in row 19.
        const std::string number = std::to_string(k + 1);
        EXPECT_EQ(terminal.cp437_row(10 + k),
            winner_row("January 1, 1994", "January 9, 1994", "Winner " + number, "$" + number + "00"))
            << "row " << 10 + k;
        EXPECT_EQ(terminal.colour_at(10 + k, 43), colour_from_sgr(BRIGHT_WHITE));
    }
    // The two rows between the last winner and the prompt in row 22 stay free even with a full
    // list.
    for (int row : { 20, 21 })
        EXPECT_EQ(terminal.cp437_row(row), BLANK_ROW) << "row " << row;
    EXPECT_FALSE(terminal.contains("NO TOURNAMENTS"));
}

TEST_F(TournamentHistory, WithoutAHistoryFileTheScreenSaysSo)
{
    show_history();
    EXPECT_EQ(terminal.cp437_row(14), row_with({ { 21, "NO TOURNAMENTS HAVE BEEN COMPLETED YET!" } }));
    EXPECT_EQ(terminal.colour_at(14, 21), colour_from_sgr(BRIGHT_WHITE));
    // Covers everything between the headings and the prompt, so the message has to stand alone.
    for (int row = 10; row <= 21; ++row) {
        if (row != 14) {
            EXPECT_EQ(terminal.cp437_row(row), BLANK_ROW) << "row " << row;
        }
    }
}

TEST_F(TournamentHistory, HistoryThatCannotBeReadLeavesTheRowsEmpty)
{
    // A directory in place of the file exists but cannot be read. That is not the same as no
    // history: row 14 must stay blank too, without the message that no tournament has been
    // completed.
    ASSERT_EQ(mkdir(HISTORY_FILE, 0755), 0);
    show_history();
    for (int row = 10; row <= 21; ++row)
        EXPECT_EQ(terminal.cp437_row(row), BLANK_ROW) << "row " << row;
}

// Texts from the file are shown safely; the amount, written last, stays whole beside a name
// that runs into its column, and a ten-digit one moves left so as not to wrap.
TEST_F(TournamentHistory, WinnerTextsFromTheFile)
{
    const std::string long_name = "Maximilian Bartholomew Fitzgeralds"; // 34, the field's room
    // The first record checks that an Escape in a date or a name becomes a question mark, so that
    // "[2J" cannot clear the screen, and that a negative amount keeps its sign behind the dollar.
    // The other two differ only in the length of the amount.
    write(HISTORY_FILE,
        winner_bytes("May\x1b 1, 1994", "May 9, 1994", "Eve\x1b[2J", -5)
            + winner_bytes("September 30, 1994", "September 30, 1994", long_name, 999'999'999)
            + winner_bytes("September 30, 1994", "September 30, 1994", long_name, 2'147'483'647));
    show_history();
    EXPECT_EQ(terminal.cp437_row(10), winner_row("May? 1, 1994", "May 9, 1994", "Eve?[2J", "$-5"));
    // The name fills columns 43 to 76 and the amount begins in 71, so the name loses its end. With
    // the dollar sign the amount has 10 characters and finishes exactly in column 80.
    EXPECT_EQ(terminal.cp437_row(11),
        winner_row("September 30, 1994", "September 30, 1994", long_name, "$999999999"));
    // Eleven characters from column 71 would end in column 81 and wrap. The amount therefore
    // starts in column 70, which leaves columns 43 to 69 for the name, its first 27 characters.
    EXPECT_EQ(terminal.cp437_row(12),
        row_with({ { 1, "September 30, 1994" }, { 22, "September 30, 1994" }, { 43, long_name.substr(0, 27) },
            { 70, "$2147483647" } }));
    EXPECT_EQ(terminal.cp437_row(13), BLANK_ROW);
}

// The door keeps ten; of a damaged history that holds more, the newest ten fit above the prompt.
TEST_F(TournamentHistory, OfMoreThanTenTheNewestTenAreShown)
{
    // Twelve whole records and the first 50 bytes of another. The fragment must neither be shown
    // nor push a whole record off the list.
    write(HISTORY_FILE, history_bytes(12) + winner_bytes("x", "y", "partial", 1).substr(0, 50));
    show_history();
    // Of the twelve the two oldest are skipped, so row 10 starts with number 3 and row 19 ends
    // with number 12. The order stays oldest first.
    EXPECT_EQ(terminal.cp437_row(10), winner_row("January 1, 1994", "January 9, 1994", "Winner 3", "$300"));
    EXPECT_EQ(terminal.cp437_row(19), winner_row("January 1, 1994", "January 9, 1994", "Winner 12", "$1200"));
    EXPECT_EQ(terminal.cp437_row(20), BLANK_ROW);
}

} // namespace
