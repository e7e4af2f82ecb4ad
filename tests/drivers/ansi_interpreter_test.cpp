// The local console's ANSI driver: bytes in, cells, cursor and attributes out. Every case runs
// on the whole input, one byte per write, and split in two at every point.
#include "drivers/ansi_interpreter.h"
#include "drivers/local_screen.h"
#include "support/split_writes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace drivers {
namespace {

// Reads cell characters only, left to right from a 0-based row and column. The column just counts
// up and does not move on to the next row, so a span has to fit within its own row.
std::string cells_text(const LocalScreen& screen, int row, int column, std::size_t length)
{
    std::string text;
    for (std::size_t index = 0; index < length; ++index)
        text += static_cast<char>(screen.frame().at(row, column + static_cast<int>(index)).character);
    return text;
}

// A run of cells expected on one row. Row and column count from 0 while the sequences count from
// 1, so "\x1b[5;10HX" is checked at row 4, column 9. One attribute covers the whole run, so text
// in two colours needs two spans.
struct CellSpan {
    int row;
    int column;
    std::string text;
    // An int rather than a byte, so that -1 stays apart from every attribute value, 0x00 to 0xFF.
    int attribute = -1; // -1: not checked
};

// The cursor is compared in every case, so each case must give it. The cells may be left empty
// when only movement matters.
struct AnsiCase {
    const char* name;
    std::string input;
    std::vector<CellSpan> cells;
    CursorPosition cursor;
};

// Each split gets a new screen, so no colour, cursor or half-read sequence passes from one run to
// the next, and the expected result is the same for all of them.
void run_cases(const std::vector<AnsiCase>& cases)
{
    for (const AnsiCase& test_case : cases) {
        for (const std::vector<std::string>& plan : test_support::every_split(test_case.input)) {
            SCOPED_TRACE(std::string(test_case.name) + ", " + test_support::describe_split(plan));
            LocalScreen screen;
            // All pieces go to the same screen: a sequence cut between two writes works only if
            // the interpreter keeps its partial state from one call to the next.
            for (const std::string& piece : plan)
                screen.CONSOLE_WRITE_TEXT(piece);
            for (const CellSpan& span : test_case.cells) {
                EXPECT_EQ(cells_text(screen, span.row, span.column, span.text.size()), span.text)
                    << "at row " << span.row << ", column " << span.column;
                if (span.attribute < 0)
                    continue;
                for (std::size_t index = 0; index < span.text.size(); ++index)
                    EXPECT_EQ(screen.frame().at(span.row, span.column + static_cast<int>(index)).attribute,
                        span.attribute)
                        << "at row " << span.row << ", column " << span.column + static_cast<int>(index);
            }
            EXPECT_EQ(screen.read_cursor(), test_case.cursor);
            // An input must therefore end with its last sequence complete; one that stops after
            // "\x1b[1" would fail here.
            EXPECT_EQ(screen.console().state(), AnsiInterpreter::State::Ground);
        }
    }
}

// ---- Text ----

TEST(AnsiInterpreter, TextAndControls)
{
    // In "ab\bc\rd" the backspace returns to column 1, c replaces b, CR returns to column 0 and d
    // replaces a, giving "dc". In the scrolling case A fills the last cell of row 22 and B needs a
    // new line, so A moves up to row 21 and B lands at the start of row 22.
    run_cases({
        { "plain text in light grey", "Hi", { { 0, 0, "Hi", 0x07 } }, { 0, 2 } },
        { "CR LF starts the next line", "ab\r\ncd", { { 0, 0, "ab" }, { 1, 0, "cd" } }, { 1, 2 } },
        { "backspace and CR move back", "ab\bc\rd", { { 0, 0, "dc " } }, { 0, 1 } },
        { "other controls show as glyphs", "\x01\x1a", { { 0, 0, "\x01\x1a", 0x07 } }, { 0, 2 } },
        { "glyphs take the current colour", "\x1b[31m\x02", { { 0, 0, "\x02", 0x04 } }, { 0, 1 } },
        { "high codes are glyphs", "\xc9\xcd\xbb", { { 0, 0, "\xc9\xcd\xbb", 0x07 } }, { 0, 3 } },
        { "the 80th character wraps", "\x1b[3;79HABC", { { 2, 78, "AB" }, { 3, 0, "C" } }, { 3, 1 } },
        { "a wrap at the window's bottom scrolls it", "\x1b[23;80HAB", { { 21, 79, "A" }, { 22, 0, "B " } },
            { 22, 1 } },
    });
}

TEST(AnsiInterpreter, BellRingsAndWritesNothing)
{
    LocalScreen screen;
    int bells = 0;
    screen.on_bell = [&bells] { ++bells; };
    screen.CONSOLE_WRITE_TEXT("a\ab");
    EXPECT_EQ(bells, 1);
    // Three cells are read so that a bell shown as a glyph, which would push b one cell to the
    // right, cannot pass.
    EXPECT_EQ(cells_text(screen, 0, 0, 3), "ab ");
}

// ---- Cursor ----

TEST(AnsiInterpreter, CursorPositionAndMoves)
{
    run_cases({
        { "H takes line and column", "\x1b[5;10HX", { { 4, 9, "X" } }, { 4, 10 } },
        { "f is the same as H", "\x1b[3;4fX", { { 2, 3, "X" } }, { 2, 4 } },
        { "H alone goes home", "abc\x1b[HX", { { 0, 0, "Xbc" } }, { 0, 1 } },
        { "an absent line is 1", "\x1b[;5HX", { { 0, 4, "X" } }, { 0, 5 } },
        { "an absent column is 1", "\x1b[7HX", { { 6, 0, "X" } }, { 6, 1 } },
        { "zeros count as 1", "\x1b[0;0HX", { { 0, 0, "X" } }, { 0, 1 } },
        { "a column past 80 stops at 80", "\x1b[20;200H", {}, { 19, 79 } },
        { "line 25 is held to the window", "\x1b[25;1H", {}, { 22, 0 } },
        { "up and right", "\x1b[10;10H\x1b[2A\x1b[3C", {}, { 7, 12 } },
        { "down and left, 0 counting as 1", "\x1b[10;10H\x1b[B\x1b[0D\x1b[4D", {}, { 10, 4 } },
        { "moves stop at the top and left edges", "\x1b[5;5H\x1b[99A\x1b[99D", {}, { 0, 0 } },
        { "moves stop at the right edge", "\x1b[5;5H\x1b[99C", {}, { 4, 79 } },
        { "moves down stop at the window", "\x1b[22;3H\x1b[5B", {}, { 22, 2 } },
        { "save and restore", "\x1b[5;5H\x1b[s\x1b[10;10H\x1b[uX", { { 4, 4, "X" } }, { 4, 5 } },
    });
}

// ---- Erasing ----

TEST(AnsiInterpreter, EraseInLineAndDisplay)
{
    const std::string three_lines = "line1\r\nline2\r\nline3";
    // Erasing up to the cursor includes the cursor's own cell: at 1;3 the cursor is on column 2,
    // so 1K blanks columns 0 to 2 and leaves "def". Of these sequences only 2J moves the cursor.
    run_cases({
        { "K erases to the end of the line", "abcdef\x1b[1;3H\x1b[K", { { 0, 0, "ab    " } }, { 0, 2 } },
        { "0K is K", "abcdef\x1b[1;3H\x1b[0K", { { 0, 0, "ab    " } }, { 0, 2 } },
        { "1K erases up to the cursor", "abcdef\x1b[1;3H\x1b[1K", { { 0, 0, "   def" } }, { 0, 2 } },
        { "2K erases the line", "abcdef\x1b[1;3H\x1b[2K", { { 0, 0, "      " } }, { 0, 2 } },
        { "erasing blanks in the current colours", "\x1b[44mab\x1b[1;1H\x1b[K", { { 0, 0, "  ", 0x17 } },
            { 0, 0 } },
        { "J erases to the end of the screen", three_lines + "\x1b[2;3H\x1b[J",
            { { 0, 0, "line1" }, { 1, 0, "li   " }, { 2, 0, "     " } }, { 1, 2 } },
        { "1J erases from the start of the screen", three_lines + "\x1b[2;3H\x1b[1J",
            { { 0, 0, "     " }, { 1, 0, "   e2" }, { 2, 0, "line3" } }, { 1, 2 } },
        { "2J clears and goes home", "\x1b[5;5Hab\x1b[2JX", { { 0, 0, "X" }, { 4, 4, "  " } }, { 0, 1 } },
        { "2J blanks in the current colours", "ab\x1b[41m\x1b[2J",
            { { 0, 0, "  ", 0x47 }, { 22, 79, " ", 0x47 } }, { 0, 0 } },
    });
}

TEST(AnsiInterpreter, ClearScreenKeepsTheStatusLineAndHomes)
{
    LocalScreen screen;
    const std::string status(80, '#');
    screen.status_line_busy = true;
    // The status rows, 23 and 24, lie below the text window, so the window is opened to the full
    // screen while they are written and restored before any console text.
    screen.FULL_SCREEN_WINDOW();
    screen.SET_LOCAL_CURSOR(24, 1);
    screen.SET_LOCAL_ATTRIBUTE(0x70);
    screen.SCREEN_PUT_TEXT(status);
    screen.SCREEN_PUT_TEXT(status);
    screen.RESTORE_TEXT_WINDOW();
    screen.status_line_busy = false;
    screen.CONSOLE_WRITE_TEXT("\x1b[1;1H");
    // The 23rd CR LF comes on the window's bottom row and scrolls it, so the status rows have to
    // survive a scroll as well as the clear.
    for (int line = 0; line < 23; ++line)
        screen.CONSOLE_WRITE_TEXT("text on every line\r\n");
    // The cursor is put in mid-screen first, so that a clear working only from the cursor onwards
    // would leave text in the upper rows.
    screen.CONSOLE_WRITE_TEXT("\x1b[12;40H\x1b[2J");

    for (int row = 0; row <= 22; ++row)
        EXPECT_EQ(cells_text(screen, row, 0, 80), std::string(80, ' ')) << "row " << row;
    for (int row = 23; row <= 24; ++row) {
        EXPECT_EQ(cells_text(screen, row, 0, 80), status) << "row " << row;
        EXPECT_EQ(screen.frame().at(row, 0).attribute, 0x70) << "row " << row;
    }
    EXPECT_EQ(screen.read_cursor(), (CursorPosition { 0, 0 }));
}

// ---- Malformed input, then good input ----

TEST(AnsiInterpreter, MalformedSequencesAreDroppedAndTheNextWorks)
{
    // Good input follows each bad sequence to show that the interpreter has recovered. In
    // "\x1b[12;XY" the X is itself the final byte, so it is dropped and Y is the first character
    // shown. Eight zeros use up all eight parameters, so the 1;32 after them has no effect; with
    // six zeros, 32 is the eighth and still gives 0x0A. An X written in column 79 leaves the
    // cursor there, as the wrap waits for the next character.
    run_cases({
        { "unknown final", "\x1b[5zX", { { 0, 0, "X" } }, { 0, 1 } },
        { "unknown final swallows only itself", "\x1b[12;XY", { { 0, 0, "Y" } }, { 0, 1 } },
        { "intermediate byte", "\x1b[1 qX", { { 0, 0, "X" } }, { 0, 1 } },
        { "private mode", "\x1b[?25lX", { { 0, 0, "X" } }, { 0, 1 } },
        { "private mode with =", "\x1b[=7hX", { { 0, 0, "X" } }, { 0, 1 } },
        { "marker after a parameter", "\x1b[3?4HX", { { 0, 0, "X" } }, { 0, 1 } },
        { "sub-parameters", "\x1b[1:2mX", { { 0, 0, "X", 0x07 } }, { 0, 1 } },
        { "unknown two-byte sequence",
            "\x1b"
            "cX",
            { { 0, 0, "X" } }, { 0, 1 } },
        { "ESC ESC starts again", "\x1b\x1b[3;3HX", { { 2, 2, "X" } }, { 2, 3 } },
        { "ESC inside a sequence starts again", "\x1b[12\x1b[3;3HX", { { 2, 2, "X" } }, { 2, 3 } },
        { "a high byte breaks the sequence and shows", "\x1b[1\xb0X", { { 0, 0, "\xb0X", 0x07 } }, { 0, 2 } },
        { "a control breaks the sequence and acts", "ab\x1b[1\rX", { { 0, 0, "Xb" } }, { 0, 1 } },
        { "ESC then a control", "ab\x1b\rX", { { 0, 0, "Xb" } }, { 0, 1 } },
        { "huge line saturates", "\x1b[99999999999999999999;5HX", { { 22, 4, "X" } }, { 22, 5 } },
        { "huge column saturates", "\x1b[5;99999999999999HX", { { 4, 79, "X" } }, { 4, 79 } },
        { "parameters past the eighth are dropped", "\x1b[0;0;0;0;0;0;0;0;1;32mX", { { 0, 0, "X", 0x07 } },
            { 0, 1 } },
        { "the eighth parameter still counts", "\x1b[0;0;0;0;0;0;1;32mX", { { 0, 0, "X", 0x0A } }, { 0, 1 } },
        { "many separators", "\x1b[" + std::string(500, ';') + "5HX", { { 0, 0, "X" } }, { 0, 1 } },
    });
}

// ---- Colours ----

struct ColourCase {
    std::string sequence;
    std::uint8_t expected_attribute;
};

// The X is added before splitting, so the cut between sequence and text is tried too. The written
// cell, the interpreter's attribute and the screen's own attribute must all agree.
void run_colour_cases(const std::vector<ColourCase>& cases)
{
    for (const ColourCase& test_case : cases) {
        for (const std::vector<std::string>& plan : test_support::every_split(test_case.sequence + "X")) {
            SCOPED_TRACE(
                testing::PrintToString(test_case.sequence) + ", " + test_support::describe_split(plan));
            LocalScreen screen;
            for (const std::string& piece : plan)
                screen.CONSOLE_WRITE_TEXT(piece);
            EXPECT_EQ(screen.frame().at(0, 0), (platform::Cell { 'X', test_case.expected_attribute }));
            EXPECT_EQ(screen.console().attribute(), test_case.expected_attribute);
            EXPECT_EQ(screen.local_attribute(), test_case.expected_attribute);
        }
    }
}

// The sequences number red 1 and blue 4, while the attribute byte has blue 1 and red 4, so 31
// gives 0x04 and 34 gives 0x01. Bold adds 0x08, blink 0x80, and the background sits in bits 4 to
// 6: 1;5;33;41 is 0x80 + 0x40 + 0x08 + 0x06 = 0xCE. Reverse swaps the two colours but leaves bold
// with the foreground, so 1;31;7 gives 0x48.
TEST(AnsiInterpreter, GraphicRenditionGivesPcAttributes)
{
    run_colour_cases({
        { "", 0x07 },
        { "\x1b[1;32m", 0x0A },
        { "\x1b[0;30;47m", 0x70 },
        { "\x1b[1;5;33;41m", 0xCE },
        { "\x1b[1;5;33;41m\x1b[22;25m", 0x46 },
        { "\x1b[37;44;1m", 0x1F },
        { "\x1b[7m", 0x70 },
        { "\x1b[1;31;7m", 0x48 },
        { "\x1b[7;27m", 0x07 },
        { "\x1b[31;42m\x1b[39m", 0x27 },
        { "\x1b[31;42m\x1b[49m", 0x04 },
        { "\x1b[1;36m\x1b[m", 0x07 },
        { "\x1b[1;32;0m", 0x07 },
        { "\x1b[4;32m", 0x02 },
        // Without a reset, bold stays on: light blue.
        { "\x1b[1;33m\x1b[34;40m", 0x09 },
    });
}

TEST(AnsiInterpreter, DoorColourTableGivesItsColours)
{
    // Numbers 0 to 15 in the PC order give that colour on black; 16 and 17 are on light grey.
    const std::vector<ColourCase> table = {
        { "\x1b[0m", 0x07 },
        { "\x1b[34;40m", 0x01 },
        { "\x1b[0;32m", 0x02 },
        { "\x1b[0;36m", 0x03 },
        { "\x1b[0;31m", 0x04 },
        { "\x1b[0;35m", 0x05 },
        { "\x1b[0;33m", 0x06 },
        { "\x1b[0;37m", 0x07 },
        { "\x1b[1;30m", 0x08 },
        { "\x1b[1;34m", 0x09 },
        { "\x1b[1;32m", 0x0A },
        { "\x1b[1;36m", 0x0B },
        { "\x1b[1;31m", 0x0C },
        { "\x1b[1;35m", 0x0D },
        { "\x1b[1;33m", 0x0E },
        { "\x1b[1;37m", 0x0F },
        { "\x1b[0;30;47m", 0x70 },
        { "\x1b[0;31;47m", 0x74 },
    };
    // Each entry is run from a new screen in light grey on black. That matters for entries without
    // a reset: "\x1b[34;40m" gives 0x01 here, but 0x09 when bold is already on.
    run_colour_cases(table);
}

} // namespace
} // namespace drivers
