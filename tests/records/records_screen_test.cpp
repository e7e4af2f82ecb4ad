// The records screen as the caller's terminal shows it: the title, the four boxes, the
// entries centred in them, the prompt, the colours of both forms, and the end of its wait.
#include "core/lifecycle_state.h"
#include "records/records_screen.h"
#include "records/score_file.h"
#include "records_fixture.h"
#include "support/caller_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using records::SCORE_RECORDS;
using records_test::RecordsFixture;
using test_support::CallerTerminal;
using test_support::colour_from_sgr;

class RecordsScreen : public RecordsFixture {
protected:
    // What the screen sent, as bytes, and the caller's terminal after them.
    std::string show(const SCORE_RECORDS& record, CallerTerminal& terminal) const
    {
        // The key has to be waiting before the screen is shown, because SHOW_RECORDS does not
        // return until its wait ends. The WaitEndsWhenTheCallersTimeRunsOut test calls the screen
        // directly for that reason: it wants no key.
        queue_key();
        records::SHOW_RECORDS(record);
        const std::string sent = test_support::sent_to_caller();
        terminal.feed(sent);
        return sent;
    }
};

// Sets only the bankroll pair and leaves the other six texts at their defaults, which the screen
// shows as NONE in the first three boxes.
SCORE_RECORDS bob_holds_the_bankroll()
{
    SCORE_RECORDS record;
    record.highest_bankroll_name = "Bob";
    record.highest_bankroll_text = "1250";
    return record;
}

// Takes the piece as a string because "═" is several bytes in UTF-8, so the constructor that
// repeats a single char could not build the line.
std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

struct BoxCase {
    const char* label;
    int top_row;
    // The top edge is 65 cells: two corners, one "═" before the label, the label and this fill.
    // Label and fill therefore add up to 62, as in 16 + 46 for LAST ROYAL FLUSH and 40 + 22 for
    // the bankroll. A changed label needs a changed fill.
    int fill; // "═" between the label and the corner
};

TEST_F(RecordsScreen, DrawsTheFourBoxesBetweenColumnsEightAndSeventyTwo)
{
    CallerTerminal terminal;
    show(bob_holds_the_bankroll(), terminal);
    const BoxCase boxes[] = {
        { "LAST ROYAL FLUSH", 5, 46 },
        { "LAST STRAIGHT FLUSH", 9, 43 },
        { "LAST FOUR-OF-A-KIND", 13, 43 },
        { "HIGHEST BANKROLL (SINGLE GAMING SESSION)", 17, 22 },
    };
    // The margins complete the 80 columns: 7 blanks, 65 cells of box in columns 8 to 72, then 8
    // blanks.
    const std::string left(7, ' ');
    const std::string right(8, ' ');
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.label);
        EXPECT_EQ(
            terminal.row_text(box.top_row), left + "╒═" + box.label + repeated("═", box.fill) + "╕" + right);
        // The middle row is read as CP437, one byte to a cell, so that column n is at index n - 1.
        // Index 71 below is thus column 72, the right side. Only the sides are checked here; the
        // entries have their own test.
        const std::string middle = terminal.cp437_row(box.top_row + 1);
        EXPECT_EQ(middle.substr(0, 8), left + "\xB3");
        EXPECT_EQ(middle.substr(71), "\xB3" + right);
        EXPECT_EQ(terminal.row_text(box.top_row + 2), left + "╘" + repeated("═", 63) + "╛" + right);
        // The row after each box stays empty.
        EXPECT_EQ(terminal.row_text(box.top_row + 3), std::string(80, ' '));
    }
    // The prompt is 31 characters, so starting at column 25 it ends at column 55, centred on
    // column 40.
    EXPECT_EQ(terminal.find("<  PRESS ANY KEY TO CONTINUE  >"), std::make_optional(std::pair { 22, 25 }));
    EXPECT_EQ(terminal.cursor(), std::make_pair(24, 80));
}

TEST_F(RecordsScreen, TitleFillsRowsOneToThreeFromColumnNineToSeventyOne)
{
    CallerTerminal terminal;
    show(bob_holds_the_bankroll(), terminal);
    // These four flags gather over all three rows, because no single row has to touch both edges
    // or hold both kinds of line.
    bool single_line = false;
    bool double_line = false;
    bool reaches_left = false;
    bool reaches_right = false;
    for (int row = 1; row <= 3; ++row) {
        const std::string cells = terminal.cp437_row(row);
        EXPECT_EQ(cells.substr(0, 8), std::string(8, ' ')) << "row " << row;
        EXPECT_EQ(cells.substr(71), std::string(9, ' ')) << "row " << row;
        // Index 8 is column 9 and index 70 is column 71, the outermost columns the title may use.
        // Without this check a title drawn too narrow would still pass the blank-margin checks
        // above.
        reaches_left = reaches_left || cells[8] != ' ';
        reaches_right = reaches_right || cells[70] != ' ';
        for (int column = 9; column <= 71; ++column) {
            // The cast matters where char is signed: a byte such as 0xC4 would otherwise compare
            // as a negative number and match none of the constants below.
            const auto byte = static_cast<std::uint8_t>(cells[static_cast<std::size_t>(column - 1)]);
            // Letters of box drawing only: CP437's box block is 0xB3 to 0xDA.
            EXPECT_TRUE(byte == ' ' || (byte >= 0xB3 && byte <= 0xDA))
                << row << "," << column << ": " << int(byte);
            // 0xB6 and 0xC7 join a single horizontal line to a double vertical one. They count
            // here as single, while only the pure 0xCD and 0xBA count as double.
            single_line = single_line || byte == 0xC4 || byte == 0xB3 || byte == 0xB6 || byte == 0xC7;
            double_line = double_line || byte == 0xCD || byte == 0xBA;
        }
    }
    EXPECT_TRUE(reaches_left && reaches_right);
    EXPECT_TRUE(single_line && double_line);
    EXPECT_EQ(terminal.row_text(4), std::string(80, ' '));
}

struct EntryCase {
    const char* name;
    SCORE_RECORDS record;
    std::string entries[4];
    // Starting columns, counted from 1. The inside of a box is the 63 columns from 9 to 71, and an
    // entry starts at 9 + (63 - length) / 2, rounded down. "Bob ($1250)" has 11 characters, so it
    // starts at 9 + 26 = 35; an odd blank left over goes to the right.
    int columns[4];
};

SCORE_RECORDS long_entries()
{
    SCORE_RECORDS record;
    record.royal_flush_name = "Maximilian Bartholomew Fitzgeralds"; // 34, the field's room
    record.royal_flush_date = "September 30, 1994";
    record.straight_flush_name = "Ann Smith";
    record.straight_flush_date = "March 7, 1994";
    // A name that begins with NONE is taken for an empty entry, so the date set below is expected
    // not to appear on the screen.
    record.four_of_a_kind_name = "NONE OF YOUR BUSINESS";
    record.four_of_a_kind_date = "March 7, 1994";
    record.highest_bankroll_name = "Maximilian Bartholomew Fitzgeralds";
    record.highest_bankroll_text = "99000000";
    return record;
}

SCORE_RECORDS oversized_entries()
{
    // Texts longer than the file could hold are shown as the file would hold them.
    SCORE_RECORDS record;
    // Each text is cut to one less than its field's width, which leaves room for the terminator:
    // 40 letters become 34, a date of 25 becomes 19, and 11 digits become 9.
    record.royal_flush_name = std::string(40, 'Z');
    record.royal_flush_date = std::string(25, 'D');
    record.highest_bankroll_name = std::string(40, 'Y');
    record.highest_bankroll_text = "12345678901";
    return record;
}

TEST_F(RecordsScreen, EntriesAreCentredOnTheMiddleRowOfTheirBoxes)
{
    const EntryCase cases[] = {
        { "nobody yet", bob_holds_the_bankroll(), { "NONE", "NONE", "NONE", "Bob ($1250)" },
            { 38, 38, 38, 35 } },
        { "the longest entries", long_entries(),
            { "Maximilian Bartholomew Fitzgeralds on September 30, 1994", "Ann Smith on March 7, 1994",
                "NONE OF YOUR BUSINESS", "Maximilian Bartholomew Fitzgeralds ($99000000)" },
            { 12, 27, 30, 17 } },
        { "texts longer than their fields", oversized_entries(),
            { std::string(34, 'Z') + " on " + std::string(19, 'D'), "NONE", "NONE",
                std::string(34, 'Y') + " ($123456789)" },
            { 12, 38, 38, 17 } },
    };
    // One row below each box's top edge at 5, 9, 13 and 17.
    const int rows[] = { 6, 10, 14, 18 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes first and the settings after it, as in SetUp. The clock stands at
        // 12:00:00, so a session opened then with 60 minutes still has its whole hour and only the
        // queued key ends the wait.
        test_support::reset_door_state();
        door::ansi_enabled = 1;
        door::door_info.minutes_granted = 60;
        door::door_info.open_time = "12:00:00";
        CallerTerminal terminal;
        show(c.record, terminal);
        for (int i = 0; i < 4; ++i) {
            // The entry at its column, and nothing else on the middle row but the box's sides.
            std::string expected
                = std::string(7, ' ') + "\xB3" + std::string(63, ' ') + "\xB3" + std::string(8, ' ');
            // Overwrites as many blanks as the entry has characters, so the expected row stays 80
            // cells long. This holds because the entries are plain ASCII, one byte to a cell.
            expected.replace(static_cast<std::size_t>(c.columns[i] - 1), c.entries[i].size(), c.entries[i]);
            EXPECT_EQ(terminal.cp437_row(rows[i]), expected) << c.entries[i];
        }
    }
}

struct FormCase {
    const char* name;
    std::uint16_t colour;
    // These four are SGR parameters: intensity, foreground, background. "1;36;40" is bright cyan
    // on black.
    const char* title;
    const char* boxes;
    const char* entries;
    const char* prompt;
};

TEST_F(RecordsScreen, ColourFlagChoosesBetweenTheTwoForms)
{
    const FormCase forms[] = {
        { "colour", 1, "1;32;40", "1;37;40", "1;36;40", "1;32;40" },
        { "plain", 0, "1;37;40", "0;37;40", "1;37;40", "1;37;40" },
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        door::door_info.colour = form.colour;
        CallerTerminal terminal;
        const std::string sent = show(bob_holds_the_bankroll(), terminal);
        // The first and last cells of the title, so a colour change partway through it would show.
        EXPECT_EQ(terminal.colour_at(1, 9), colour_from_sgr(form.title));
        EXPECT_EQ(terminal.colour_at(3, 71), colour_from_sgr(form.title));
        // A corner, the first letter of a label, a right side, a bottom edge and the last box's
        // upper right corner: the label shares the colour of its frame.
        for (auto [row, column] : { std::pair { 5, 8 }, { 5, 10 }, { 6, 72 }, { 19, 40 }, { 17, 72 } })
            EXPECT_EQ(terminal.colour_at(row, column), colour_from_sgr(form.boxes)) << row << "," << column;
        EXPECT_EQ(terminal.colour_at(6, 38), colour_from_sgr(form.entries));
        // Column 45 is the closing bracket of "Bob ($1250)", which starts at 35 and is 11
        // characters long.
        EXPECT_EQ(terminal.colour_at(18, 45), colour_from_sgr(form.entries));
        EXPECT_EQ(terminal.colour_at(22, 25), colour_from_sgr(form.prompt));
        EXPECT_EQ(terminal.colour_at(22, 55), colour_from_sgr(form.prompt));
        // The screen starts from a cleared, homed screen and leaves the cursor parked with the
        // attributes reset on black.
        EXPECT_EQ(sent.substr(0, 10), "\x1b[2J\x1b[1;1H");
        // The cursor move is 8 bytes and the attribute reset 7, so the last 15 bytes hold exactly
        // these two, in this order.
        EXPECT_EQ(sent.substr(sent.size() - 15), "\x1b[24;80H\x1b[0;40m");
    }
}

TEST_F(RecordsScreen, EscapesInTheFileNeverReachTheCaller)
{
    SCORE_RECORDS record = bob_holds_the_bankroll();
    // Each control byte should come out as one "?", with the harmless rest of the sequence left as
    // visible text.
    record.royal_flush_name = "Evil\x1b[2J\x1b[31mName";
    record.royal_flush_date = "May 1\x1b[H\a, 1994";
    record.highest_bankroll_text = "9\x1b[1A";
    CallerTerminal terminal;
    const std::string sent = show(record, terminal);
    EXPECT_TRUE(terminal.contains("Evil?[2J?[31mName on May 1?[H?, 1994"));
    EXPECT_TRUE(terminal.contains("Bob ($9?[1A)"));
    EXPECT_FALSE(terminal.bell_rung());
    // Only the screen's own clear: the one at its start.
    EXPECT_EQ(sent.find("\x1b[2J", 1), std::string::npos);
    // Counted in the raw bytes as well, so the check does not rest on how the test terminal treats
    // a bell.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 0);
    // The entry starts at column 22, so column 40 lies after its embedded "[31m". Had that
    // sequence taken effect, this cell would be red.
    EXPECT_EQ(terminal.colour_at(6, 40), colour_from_sgr("1;36;40"));
}

TEST_F(RecordsScreen, WaitEndsWhenTheCallersTimeRunsOut)
{
    // No key comes; the time check inside the wait ends the session, and the screen returns.
    door::door_info.minutes_granted = 0;
    // An hour before the fixed clock, with no minutes granted: the time is already used up when
    // the wait begins.
    door::door_info.open_time = "11:00:00";
    records::SHOW_RECORDS(bob_holds_the_bankroll());
    EXPECT_TRUE(door::door_info.session_ended);
    CallerTerminal terminal;
    terminal.feed(test_support::sent_to_caller());
    EXPECT_TRUE(terminal.contains("Bob ($1250)"));
}

using RecordsScreenDeathTest = RecordsScreen;

TEST_F(RecordsScreenDeathTest, EndedSessionLeavesAtOnceReleasingTheLock)
{
    // The busy file and the flag are both set up before the call, so that the leaving process has
    // a lock to release.
    ASSERT_TRUE(directory().write_file("doorbusy.fil", ""));
    core::lock_held = true;
    door::door_info.session_ended = true;
    // EXPECT_EXIT runs the call in a child process, since SHOW_RECORDS ends the process when the
    // session has already ended.
    EXPECT_EXIT(records::SHOW_RECORDS(bob_holds_the_bankroll()), ::testing::ExitedWithCode(1), "");
    // The child's changes to memory do not come back, so the parent clears its own flag. The file
    // removal does come back, because both processes share the directory.
    core::lock_held = false;
    EXPECT_FALSE(directory().exists("doorbusy.fil"));
}

} // namespace
