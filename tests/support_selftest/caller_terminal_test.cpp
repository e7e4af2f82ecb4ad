// The caller's terminal must show what a BBS caller's ANSI terminal shows, or every end-to-end
// screen assertion built on it is wrong.
#include "support/caller_terminal.h"
#include "support/split_writes.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using test_support::CallerTerminal;
using test_support::CellColour;
using test_support::describe_split;
using test_support::every_split;
using test_support::SplitWrite;

// One empty row. A test that expects text in the first n columns appends substr(n), so the padding
// counts columns even where a glyph takes several bytes of UTF-8.
const std::string BLANK_ROW(80, ' ');

// The screen, cursor and colours of a terminal, to compare two of them.
std::string snapshot(const CallerTerminal& terminal)
{
    std::string text = terminal.screen_text();
    text += "\ncursor " + std::to_string(terminal.cursor().first) + ","
        + std::to_string(terminal.cursor().second);
    // Rows and columns count from 1. The colours are added cell by cell because two screens with
    // the same text may still differ in colour, and the comparison must notice that.
    for (int row = 1; row <= test_support::CALLER_ROWS; ++row) {
        for (int column = 1; column <= test_support::CALLER_COLUMNS; ++column) {
            text += "\n" + describe(terminal.colour_at(row, column));
        }
    }
    return text;
}

// --- Clear screen -------------------------------------------------------------------------

struct ClearCase {
    const char* bytes;
    std::pair<int, int> cursor;
};

TEST(CallerTerminalClear, OnlyAFullClearHomesTheCursor)
{
    const ClearCase cases[] = {
        { "\x1b[2J", { 1, 1 } },
        { "\x1b[02J", { 1, 1 } },
        { "\x1b[J", { 10, 10 } },
        { "\x1b[0J", { 10, 10 } },
        { "\x1b[1J", { 10, 10 } },
        { "\x1b[?2J", { 10, 10 } },
        { "\x1b[2K", { 10, 10 } },
    };
    for (const ClearCase& test : cases) {
        // The trace leaves out the leading escape byte, so a failure report prints "[2J" and does
        // not clear the screen of whoever runs the tests.
        SCOPED_TRACE(std::string(test.bytes + 1));
        CallerTerminal terminal;
        terminal.feed("\x1b[10;10HX");
        // Writing X moved the cursor to column 11. It goes back onto the X because "[J" erases
        // from the cursor on and "[1J" erases up to and including it, so both must reach that cell
        // for the row to come out blank.
        terminal.feed("\x1b[10;10H");
        terminal.feed(test.bytes);
        EXPECT_EQ(terminal.cursor(), test.cursor);
        EXPECT_EQ(terminal.row_text(10), BLANK_ROW);
    }
}

TEST(CallerTerminalClear, ClearHomesHoweverTheBytesAreSplit)
{
    // The stream is 16 bytes long, which gives 17 ways to feed it: whole, 15 cuts and a byte at a
    // time. Several cuts fall inside an escape sequence, whose beginning the terminal must
    // remember until the next feed.
    const std::string stream = "\x1b[10;10Habc\x1b[2JX";
    for (const SplitWrite& pieces : every_split(stream)) {
        SCOPED_TRACE(describe_split(pieces));
        CallerTerminal terminal;
        for (const std::string& piece : pieces)
            terminal.feed(piece);
        EXPECT_EQ(terminal.row_text(1), "X" + BLANK_ROW.substr(1));
        EXPECT_EQ(terminal.row_text(10), BLANK_ROW);
        EXPECT_EQ(terminal.cursor(), std::pair(1, 2));
    }
}

TEST(CallerTerminalClear, ClearFillsWithTheCurrentBackground)
{
    CallerTerminal terminal;
    // The 0 resets the attributes and 44 selects background 4, so the cleared cells keep the
    // default foreground, -1. The far corner is checked because nothing was ever written there:
    // its colour can only come from the clear.
    terminal.feed("\x1b[0;44m\x1b[2J");
    EXPECT_EQ(terminal.colour_at(25, 80), (CellColour { -1, 4 }));
}

TEST(CallerTerminalClear, FormFeedClearsAndHomes)
{
    CallerTerminal terminal;
    terminal.feed("\x1b[5;5HAB\fC");
    EXPECT_EQ(terminal.row_text(5), BLANK_ROW);
    EXPECT_EQ(terminal.row_text(1), "C" + BLANK_ROW.substr(1));
}

// --- Cursor -------------------------------------------------------------------------------

TEST(CallerTerminalCursor, SaveAndRestoreAsOnABbsTerminal)
{
    CallerTerminal terminal;
    // The position saved is row 5, column 10. A is written at the top left, then the restore
    // brings B back to that column, index 9 of the row text, and leaves the cursor one further on.
    terminal.feed("\x1b[5;10H\x1b[s\x1b[1;1HA\x1b[uB");
    EXPECT_EQ(terminal.row_text(1)[0], 'A');
    EXPECT_EQ(terminal.row_text(5)[9], 'B');
    EXPECT_EQ(terminal.cursor(), std::pair(5, 11));
}

TEST(CallerTerminalCursor, ControlsActAsControls)
{
    CallerTerminal terminal;
    // CR returns to column 1, so C replaces A. LF goes down without returning, so D lands in
    // column 2 of row 2. The backspace steps back onto D without erasing it, and E then replaces
    // it.
    terminal.feed("AB\rC\nD\bE");
    EXPECT_EQ(terminal.row_text(1).substr(0, 3), "CB ");
    EXPECT_EQ(terminal.row_text(2).substr(0, 3), " E ");
}

TEST(CallerTerminalCursor, AContinuousStreamWrapsAfterColumn80)
{
    CallerTerminal terminal;
    std::string stream = "\x1b[2J";
    for (int row = 0; row < 23; ++row) {
        // The rows, filled with A to W, follow each other without CR or LF, so each new row can
        // only come from the wrap at column 80.
        stream += std::string(80, static_cast<char>('A' + row));
    }
    terminal.feed(stream);
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(terminal.row_text(row), std::string(80, static_cast<char>('A' + row - 1))) << "row " << row;
    }
    EXPECT_EQ(terminal.row_text(24), BLANK_ROW);
    // After the 80th character the cursor waits on column 80 and does not move down yet. The wrap
    // happens when the next character, Z, arrives, which is why row 24 is still blank here.
    EXPECT_EQ(terminal.cursor(), std::pair(23, 80));

    terminal.feed("Z");
    EXPECT_EQ(terminal.row_text(24), "Z" + BLANK_ROW.substr(1));
    EXPECT_EQ(terminal.cursor(), std::pair(24, 2));
}

TEST(CallerTerminalCursor, CursorPositionReportIsAnswered)
{
    CallerTerminal terminal;
    terminal.feed("\x1b[3;5H\x1b[6n");
    EXPECT_EQ(terminal.take_replies(), "\x1b[3;5R");
    // Taking the replies empties them, so the same report is not sent to the program twice.
    EXPECT_EQ(terminal.take_replies(), "");
}

// --- CP437 --------------------------------------------------------------------------------

TEST(CallerTerminalCp437, EveryUpperHalfByteComesBackAsItself)
{
    std::string upper_half;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        upper_half += static_cast<char>(byte);
    }
    CallerTerminal terminal;
    terminal.feed("\x1b[2J" + upper_half);
    // The 128 bytes fill the 80 columns of row 1 and leave 48 for row 2, which 32 spaces complete.
    EXPECT_EQ(terminal.cp437_row(1), upper_half.substr(0, 80));
    EXPECT_EQ(terminal.cp437_row(2), upper_half.substr(80) + std::string(32, ' '));
}

TEST(CallerTerminalCp437, BoxCharactersShowAsTheirGlyphs)
{
    CallerTerminal terminal;
    terminal.feed("\xC9\xCD\xBB\xB0\xDB \x9B\xE1\xFE");
    EXPECT_EQ(terminal.row_text(1), "╔═╗░█ ¢ß■" + BLANK_ROW.substr(9));
    // The position counts columns, not bytes: ß is the eighth glyph, although the glyphs before it
    // take more than seven bytes in UTF-8.
    EXPECT_EQ(terminal.find("ß"), std::pair(1, 8));
}

TEST(CallerTerminalCp437, MalformedSequenceIsFollowedByWorkingOutput)
{
    CallerTerminal terminal;
    // The stray byte arrives before the sequence has its final letter. The next feed must still be
    // read as a new sequence, with nothing left of the unfinished "12".
    terminal.feed("\x1b[5;5H\x1b[12\x80");
    terminal.feed("\x1b[2JOK");
    EXPECT_EQ(terminal.row_text(1), "OK" + BLANK_ROW.substr(2));
    EXPECT_EQ(terminal.row_text(5), BLANK_ROW);
}

// --- Colours ------------------------------------------------------------------------------

struct ColourCase {
    const char* bytes;
    const char* sgr_parameters; // the same colour named through colour_from_sgr, if any
    CellColour colour;
};

TEST(CallerTerminalColour, SgrGivesPcColours)
{
    // Bold is kept as a flag of its own and does not raise the colour number, so "1;37" is 7 with
    // bold, not 15. Parameters build on what was set before: "1;36" after "1;37;44" keeps
    // background 4, and "22;25" drops bold and blink but leaves the colours.
    const ColourCase cases[] = {
        { "\x1b[1;37;44mX", "1;37;44", { 7, 4, true, false, false } },
        { "\x1b[0;40mX", "0;40", { -1, 0, false, false, false } },
        { "\x1b[1;5;33;41mX", "1;5;33;41", { 3, 1, true, true, false } },
        { "\x1b[1;32;42mX", "1;32;42", { 2, 2, true, false, false } },
        { "\x1b[0;30;47mX", "0;30;47", { 0, 7, false, false, false } },
        { "\x1b[7mX", "7", { -1, -1, false, false, true } },
        { "X", "", { -1, -1, false, false, false } },
        { "\x1b[1;37;44m\x1b[0mX", "1;37;44;0", { -1, -1, false, false, false } },
        { "\x1b[1;37;44m\x1b[1;36mX", "1;37;44;1;36", { 6, 4, true, false, false } },
        { "\x1b[1;5;32;40m\x1b[22;25mX", "1;5;32;40;22;25", { 2, 0, false, false, false } },
    };
    for (const ColourCase& test : cases) {
        SCOPED_TRACE(test.sgr_parameters);
        CallerTerminal terminal;
        terminal.feed(test.bytes);
        EXPECT_EQ(terminal.colour_at(1, 1), test.colour);
        // The helper that other tests name their expected colours with must agree with what the
        // terminal makes of the same parameters.
        EXPECT_EQ(test_support::colour_from_sgr(test.sgr_parameters), test.colour);
    }
}

TEST(CallerTerminalColour, ColourMapShowsOneLetterPerCell)
{
    CallerTerminal terminal;
    terminal.feed("\x1b[1;37;44mAB\x1b[0;31;47mC\x1b[0m\r\n\x1b[0;31;47mD");
    const std::string map = terminal.colour_map(1, 1, 2, 4,
        {
            { 'B', test_support::colour_from_sgr("1;37;44") },
            { 'r', test_support::colour_from_sgr("0;31;47") },
        });
    // Cells whose colour has no letter in the legend show as dots, here the untouched cells to the
    // right of the text.
    EXPECT_EQ(map, "BBr.\nr...");
}

// --- Split writes -------------------------------------------------------------------------

TEST(CallerTerminalSplit, AnySplitGivesTheSameScreen)
{
    const std::string stream = "\x1b[1;37;44m\x1b[2J\xC9\xCD\xBB\x1b[3;4H\x1b[s\x1b[0;31;47mred"
                               "\x1b[u\x1b[1;5;33;41mX\x1b[0;40m\f\xB0";
    // The unsplit feed supplies the expected screen, so a difference can come only from where the
    // bytes were cut.
    CallerTerminal whole;
    whole.feed(stream);
    const std::string expected = snapshot(whole);
    for (const SplitWrite& pieces : every_split(stream)) {
        SCOPED_TRACE(describe_split(pieces));
        CallerTerminal terminal;
        for (const std::string& piece : pieces)
            terminal.feed(piece);
        EXPECT_EQ(snapshot(terminal), expected);
    }
}

// --- UTF-8 --------------------------------------------------------------------------------

struct Utf8TailCase {
    const char* bytes;
    std::size_t held;
};

TEST(CallerTerminalUtf8, OnlyAnUnfinishedCharacterAtTheEndIsHeld)
{
    // The lead byte gives the length: C3 starts two bytes, E2 three and F0 four. "A\xE2\x94"
    // therefore holds 2 bytes until the third comes, and a complete character followed by a new E2
    // holds just that last byte.
    const Utf8TailCase cases[] = {
        { "", 0 },
        { "AZ", 0 },
        { "A\xE2", 1 },
        { "A\xE2\x94", 2 },
        { "A\xE2\x94\x82", 0 },
        { "\xC3", 1 },
        { "\xC3\xA9", 0 },
        { "\xF0\x9F\x82", 3 },
        { "\xF0\x9F\x82\xA1", 0 },
        // Bytes that start no character are the emulator's to replace, not to hold.
        { "A\x94", 0 },
        { "\x94\x82\x82", 0 },
        { "A\xFF", 0 },
        { "\xE2\x94\x82\xE2", 1 },
    };
    for (const Utf8TailCase& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(test.bytes)));
        EXPECT_EQ(test_support::incomplete_utf8_tail(test.bytes), test.held);
    }
}

TEST(CallerTerminalUtf8, AnySplitGivesTheSameScreen)
{
    // Box drawing, a four-byte character, colours and a stray byte that must still be replaced.
    const std::string stream = "\x1b[1;37;44mA\xE2\x94\x82Z\xE2\x95\x94\xE2\x95\x90\x1b[0m \xF0\x9F\x82\xA1"
                               " \xC3\xA9\x94ok";
    CallerTerminal whole;
    whole.feed_utf8(stream);
    // The unsplit screen is checked first, because comparing the splits with it would prove
    // nothing if it were itself wrong.
    ASSERT_EQ(whole.find("A│Z╔═ "), std::pair(1, 1));
    const std::string expected = snapshot(whole);
    for (const SplitWrite& pieces : every_split(stream)) {
        SCOPED_TRACE(describe_split(pieces));
        CallerTerminal terminal;
        for (const std::string& piece : pieces)
            terminal.feed_utf8(piece);
        EXPECT_EQ(snapshot(terminal), expected);
    }
}

TEST(CallerTerminalUtf8, AnUnfinishedCharacterIsFollowedByWorkingOutput)
{
    CallerTerminal split;
    split.feed_utf8("A\xE2\x94");
    // The "o" cannot continue the held E2 94, so the terminal must give up waiting for a third
    // byte, show what the unsplit stream shows, and not swallow the letters.
    split.feed_utf8("ok");
    CallerTerminal whole;
    whole.feed_utf8("A\xE2\x94ok");
    EXPECT_EQ(snapshot(split), snapshot(whole));
    EXPECT_NE(split.find("ok"), std::nullopt);
}

// --- Bell ---------------------------------------------------------------------------------

TEST(CallerTerminalBell, BellsAreCounted)
{
    CallerTerminal terminal;
    EXPECT_FALSE(terminal.bell_rung());
    terminal.feed("\r\n\aCARRIER LOST!!\a");
    EXPECT_TRUE(terminal.bell_rung());
    // One bell comes before the text and one after it. Neither takes up a cell, so the 14
    // characters start in column 1.
    EXPECT_EQ(terminal.bell_count(), 2);
    EXPECT_EQ(terminal.row_text(2).substr(0, 14), "CARRIER LOST!!");
}

} // namespace
