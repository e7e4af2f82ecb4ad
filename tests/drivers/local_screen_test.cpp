// The local screen's text window, its direct writer and its teletype, checked on the cells.
#include "drivers/local_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace drivers {
namespace {

constexpr int STATUS_TOP_ROW = 23;
constexpr int STATUS_BOTTOM_ROW = 24;

// The result is as wide as the screen, blanks included, so a check on shorter text needs substr or
// a single index. Attributes are not in it and have to be checked on the cells.
std::string row_text(const LocalScreen& screen, int row)
{
    std::string text;
    for (int column = 0; column < platform::SCREEN_COLUMNS; ++column)
        text += static_cast<char>(screen.frame().at(row, column).character);
    return text;
}

CursorPosition cursor_of(const LocalScreen& screen)
{
    return screen.read_cursor();
}

// A screen whose window rows 0 to 22 start with the letters A to W and whose status line is
// drawn the way the door's status line draws it.
class LocalScreenTest : public ::testing::Test {
protected:
    // Starts again from a default LocalScreen, so table tests call it between cases to drop the
    // cursor, the scrolls and the window that the last case left. The attribute is set before the
    // letters because a new screen starts with local attribute 0. Row 22 gets 'A' + 22, which is
    // 'W'.
    void SetUp() override
    {
        screen = LocalScreen {};
        screen.SET_LOCAL_ATTRIBUTE(0x07);
        for (int row = 0; row <= STATUS_TEXT_WINDOW_BOTTOM; ++row) {
            screen.SET_LOCAL_CURSOR(row + 1, 1);
            screen.SCREEN_PUT_CHAR(static_cast<std::uint8_t>('A' + row));
        }
        draw_status_line();
        screen.SET_LOCAL_CURSOR(1, 1);
    }

    // Borrows the whole screen for two rows and gives it back: cursor and attribute are saved
    // first and restored last, so the caller's output can go on where it stood.
    void draw_status_line()
    {
        const CursorPosition saved_cursor = screen.read_cursor();
        const std::uint8_t saved_attribute = screen.local_attribute();
        screen.status_line_busy = true;
        screen.FULL_SCREEN_WINDOW();
        screen.SET_LOCAL_CURSOR(24, 1);
        screen.SET_LOCAL_ATTRIBUTE(0x70);
        screen.SCREEN_PUT_TEXT(status_top);
        screen.SCREEN_PUT_TEXT(status_bottom);
        // Must run while the cursor is still on row 24. Called with the cursor above row 22 it
        // ends the window at the cursor's row, so restoring a saved cursor on row 5 first would
        // leave a window of six rows.
        screen.RESTORE_TEXT_WINDOW();
        screen.status_line_busy = false;
        screen.set_cursor(saved_cursor.row, saved_cursor.column);
        screen.SET_LOCAL_ATTRIBUTE(saved_attribute);
    }

    // Each scroll of the window moves the next letter up into row 0.
    int scrolls_so_far() const { return screen.frame().at(0, 0).character - 'A'; }

    // Compares the text of both rows but samples the attribute in one cell only, the last of row
    // 24, which is the cell nearest to a wrong wrap.
    void expect_status_line_kept() const
    {
        EXPECT_EQ(row_text(screen, STATUS_TOP_ROW), status_top);
        EXPECT_EQ(row_text(screen, STATUS_BOTTOM_ROW), status_bottom);
        EXPECT_EQ(screen.frame().at(STATUS_BOTTOM_ROW, 79).attribute, 0x70);
    }

    LocalScreen screen;
    // The two halves differ, and so do the two rows, so a sideways shift or a swap of the rows
    // shows up in the comparison.
    const std::string status_top = std::string(40, '=') + std::string(40, '-');
    const std::string status_bottom = std::string(40, '#') + std::string(40, '+');
};

// ---- Drawing the status line ----

TEST_F(LocalScreenTest, StatusLineDrawnThroughTheWholeScreenWindowLeavesTheWindowAlone)
{
    // The 80th character of line 24 went on at line 25, column 1, and the 80th of line 25
    // went back to its start instead of scrolling.
    expect_status_line_kept();
    EXPECT_EQ(scrolls_so_far(), 0);
    EXPECT_EQ(row_text(screen, 22)[0], 'W');
    EXPECT_EQ(screen.text_window_bottom(), STATUS_TEXT_WINDOW_BOTTOM);
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 0, 0 }));
    EXPECT_EQ(screen.local_attribute(), 0x07);
}

// ---- Line feeds at the window's bottom ----

struct LineFeedWriter {
    const char* name;
    std::function<void(LocalScreen&)> write;
};

// Four routes to the same rule: a line feed on the window's last row scrolls rows 0 to 22 and
// leaves rows 23 and 24 in place.
TEST_F(LocalScreenTest, LineFeedOnRow22ScrollsOnlyTheWindow)
{
    const std::vector<LineFeedWriter> writers = {
        { "direct writer", [](LocalScreen& s) { s.SCREEN_PUT_CHAR('\n'); } },
        { "direct text writer", [](LocalScreen& s) { s.SCREEN_PUT_TEXT("\n"); } },
        { "console", [](LocalScreen& s) { s.CONSOLE_WRITE_TEXT("\n"); } },
        { "BIOS teletype", [](LocalScreen& s) { s.teletype('\n'); } },
    };
    for (const LineFeedWriter& writer : writers) {
        SCOPED_TRACE(writer.name);
        // Each writer scrolls once, so without a new screen the second writer would already find a
        // count of 2.
        SetUp();
        screen.SET_LOCAL_CURSOR(23, 6);
        writer.write(screen);
        EXPECT_EQ(scrolls_so_far(), 1);
        EXPECT_EQ(row_text(screen, 21)[0], 'W');
        EXPECT_EQ(row_text(screen, 22), std::string(80, ' '));
        EXPECT_EQ(screen.frame().at(22, 0).attribute, PLAIN_ATTRIBUTE);
        expect_status_line_kept();
        EXPECT_EQ(cursor_of(screen), (CursorPosition { 22, 5 }));
    }
}

TEST_F(LocalScreenTest, LineFeedAboveTheBottomOnlyMovesDown)
{
    // Row 21, one above the window's last row, so the two feeds meet the two different cases.
    // Column 5 survives both.
    screen.SET_LOCAL_CURSOR(22, 6);
    screen.SCREEN_PUT_CHAR('\n');
    screen.CONSOLE_WRITE_TEXT("\n");
    // The first moved to row 22, the second scrolled there.
    EXPECT_EQ(scrolls_so_far(), 1);
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 22, 5 }));
    expect_status_line_kept();
}

// ---- Scroll requests ----

TEST_F(LocalScreenTest, ScrollRequestForTheWholeScreenStopsAtTheWindow)
{
    // A count of 0 blanks the area instead of moving it, and the blanks take the attribute given,
    // here 0x1F. The default rectangle is cut off at the window's bottom.
    screen.scroll_up(0, 0x1F, {});
    for (int row = 0; row <= STATUS_TEXT_WINDOW_BOTTOM; ++row) {
        EXPECT_EQ(row_text(screen, row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(screen.frame().at(row, 40).attribute, 0x1F) << "row " << row;
    }
    expect_status_line_kept();

    SetUp();
    // Two rows up brings 'C' to row 0 and 'W' from row 22 to row 20, and leaves rows 21 and 22
    // blank.
    screen.scroll_up(2, 0x07, {});
    EXPECT_EQ(scrolls_so_far(), 2);
    EXPECT_EQ(row_text(screen, 20)[0], 'W');
    EXPECT_EQ(row_text(screen, 21)[0], ' ');
    expect_status_line_kept();
}

TEST_F(LocalScreenTest, ScrollOfARectangleMovesOnlyItsCells)
{
    screen.SET_LOCAL_CURSOR(2, 1);
    screen.SCREEN_PUT_TEXT("BBxxBB");
    screen.SET_LOCAL_CURSOR(3, 1);
    screen.SCREEN_PUT_TEXT("CCyyCC");
    // The rectangle covers rows 1 to 2 and columns 2 to 3, both ends included. "yy" moves up over
    // "xx", and the two cells it leaves become blanks with attribute 0x4E, while column 4 beside
    // them keeps 0x07.
    screen.scroll_up(1, 0x4E, { 1, 2, 2, 3 });
    EXPECT_EQ(row_text(screen, 1).substr(0, 6), "BByyBB");
    EXPECT_EQ(row_text(screen, 2).substr(0, 6), "CC  CC");
    EXPECT_EQ(screen.frame().at(2, 2).attribute, 0x4E);
    EXPECT_EQ(screen.frame().at(2, 4).attribute, 0x07);
}

// ---- Cursor moves below the window ----

struct CursorMoveCase {
    const char* name;
    // Lines moved to one after the other on the same screen, counted from 1. expected_row counts
    // from 0, and expected_scrolls is the total for the whole list.
    std::vector<int> lines;
    int expected_row;
    int expected_scrolls;
};

TEST_F(LocalScreenTest, CursorMovesBelowTheWindowScrollOncePerNewRow)
{
    const std::vector<CursorMoveCase> cases = {
        { "line 23 is inside the window", { 23 }, 22, 0 },
        { "line 25 scrolls once and lands on row 22", { 25 }, 22, 1 },
        { "a second move to line 25 does not scroll again", { 25, 25 }, 22, 1 },
        { "line 24 after line 25 is a new row and scrolls", { 25, 24 }, 22, 2 },
        { "a move inside the window between keeps the remembered row", { 25, 1, 25 }, 22, 1 },
        { "line 1 is left alone", { 1 }, 0, 0 },
    };
    for (const bool through_console : { false, true }) {
        for (const CursorMoveCase& test_case : cases) {
            SCOPED_TRACE(std::string(test_case.name) + (through_console ? " (console)" : " (direct)"));
            SetUp();
            for (const int line : test_case.lines) {
                if (through_console)
                    screen.CONSOLE_WRITE_TEXT("\x1b[" + std::to_string(line) + ";7H");
                else
                    screen.SET_LOCAL_CURSOR(line, 7);
            }
            EXPECT_EQ(cursor_of(screen).row, test_case.expected_row);
            EXPECT_EQ(cursor_of(screen).column, 6);
            EXPECT_EQ(scrolls_so_far(), test_case.expected_scrolls);
            expect_status_line_kept();
        }
    }
}

// ---- The direct writer ----

struct WrapCase {
    const char* name;
    bool whole_screen_window;
    bool status_line_busy;
    int line;
    CursorPosition expected_cursor;
    int expected_scrolls;
};

TEST_F(LocalScreenTest, EightiethCharacterOfALineMovesToTheNextLine)
{
    const std::vector<WrapCase> cases = {
        { "in the middle of the window", false, false, 6, { 6, 0 }, 0 },
        { "on the window's last line", false, false, 23, { 22, 0 }, 1 },
        { "on line 24 while the status line is drawn", true, true, 24, { 24, 0 }, 0 },
        { "on line 25 while the status line is drawn", true, true, 25, { 24, 0 }, 0 },
    };
    for (const WrapCase& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        SetUp();
        if (test_case.whole_screen_window)
            screen.FULL_SCREEN_WINDOW();
        screen.status_line_busy = test_case.status_line_busy;
        screen.SET_LOCAL_CURSOR(test_case.line, 1);
        screen.SET_LOCAL_ATTRIBUTE(0x1E);
        // Exactly one line's worth, so the last character lands in column 79 and sets off the move
        // to the next line with nothing written after it.
        const std::string line(80, 'x');
        screen.SCREEN_PUT_TEXT(line);
        EXPECT_EQ(cursor_of(screen), test_case.expected_cursor);
        EXPECT_EQ(scrolls_so_far(), test_case.expected_scrolls);
        const int written_row = test_case.line - 1 - test_case.expected_scrolls;
        EXPECT_EQ(row_text(screen, written_row), line);
        EXPECT_EQ(screen.frame().at(written_row, 79).attribute, 0x1E);
    }
}

TEST_F(LocalScreenTest, DirectWriterUsesTheLocalAttributeForPlainCharacters)
{
    screen.SET_LOCAL_ATTRIBUTE(0x1234); // only the low 8 bits count
    screen.SCREEN_PUT_CHAR('Q');
    EXPECT_EQ(screen.frame().at(0, 0), (platform::Cell { 'Q', 0x34 }));
    // Setting the attribute repaints nothing: the neighbouring cell still has 0x07, and just the
    // cell written takes the new value.
    EXPECT_EQ(screen.frame().at(0, 1), (platform::Cell { ' ', 0x07 }));
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 0, 1 }));
    EXPECT_EQ(screen.local_attribute(), 0x34);
}

// Codes the teletype writes keep the attribute already in the cell; the direct writer's own
// characters take local_attribute.
struct GlyphCase {
    const char* name;
    std::function<void(LocalScreen&, std::uint8_t)> write;
    std::uint8_t character;
    std::uint8_t expected_attribute;
};

// The two writers differ on high codes: 0xB0 takes the local attribute through SCREEN_PUT_CHAR but
// keeps the cell's own through SCREEN_PUT_TEXT. Control codes keep the cell's attribute through
// both.
TEST_F(LocalScreenTest, TeletypeGlyphsKeepTheAttributeOnTheScreen)
{
    const auto put_char = [](LocalScreen& s, std::uint8_t c) { s.SCREEN_PUT_CHAR(c); };
    const auto put_text
        = [](LocalScreen& s, std::uint8_t c) { s.SCREEN_PUT_TEXT(std::string(1, static_cast<char>(c))); };
    const std::vector<GlyphCase> cases = {
        { "control code by SCREEN_PUT_CHAR", put_char, 0x01, 0x07 },
        { "ESC by SCREEN_PUT_CHAR", put_char, 0x1B, 0x07 },
        { "high code by SCREEN_PUT_CHAR", put_char, 0xB0, 0x5F },
        { "control code by SCREEN_PUT_TEXT", put_text, 0x1A, 0x07 },
        { "high code by SCREEN_PUT_TEXT", put_text, 0xB0, 0x07 },
        { "plain code by SCREEN_PUT_TEXT", put_text, 'z', 0x5F },
    };
    for (const GlyphCase& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        SetUp();
        screen.SET_LOCAL_CURSOR(5, 10);
        // The target cell holds 0x07 at this point, so the attribute found afterwards tells which
        // way the character was written.
        screen.SET_LOCAL_ATTRIBUTE(0x5F);
        test_case.write(screen, test_case.character);
        EXPECT_EQ(
            screen.frame().at(4, 9), (platform::Cell { test_case.character, test_case.expected_attribute }));
        EXPECT_EQ(cursor_of(screen), (CursorPosition { 4, 10 }));
    }
}

TEST_F(LocalScreenTest, EscapeSequenceThroughTheDirectWriterShowsLiterally)
{
    screen.SET_LOCAL_CURSOR(3, 1);
    // Nine cells are used: ESC, the six characters "[1;32m", and "Hi". The sequence changes no
    // colour here, unlike through CONSOLE_WRITE_TEXT.
    screen.SCREEN_PUT_TEXT("\x1b[1;32mHi");
    EXPECT_EQ(row_text(screen, 2).substr(0, 9), "\x1b[1;32mHi");
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 2, 9 }));
    EXPECT_EQ(screen.local_attribute(), 0x07);
}

TEST_F(LocalScreenTest, TeletypeControls)
{
    int bells = 0;
    screen.on_bell = [&bells] { ++bells; };
    screen.SET_LOCAL_CURSOR(5, 1);
    // "ab" leaves the cursor at column 2, two backspaces take it to 0 without erasing, 'c'
    // replaces 'a', the bell moves nothing, and after the carriage return 'd' replaces 'c'. That
    // leaves "db" with the cursor at column 1.
    screen.SCREEN_PUT_TEXT("ab\b\bc\a\rd");
    EXPECT_EQ(row_text(screen, 4).substr(0, 3), "db ");
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 4, 1 }));
    // Backspace at column 0 stays there and rubs nothing out.
    screen.SCREEN_PUT_TEXT("\r\b");
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 4, 0 }));
    EXPECT_EQ(row_text(screen, 4)[0], 'd');
}

TEST_F(LocalScreenTest, WritersStopAtANul)
{
    screen.SET_LOCAL_CURSOR(4, 1);
    // The length is given because a view made from the bare literal would already end at the NUL,
    // and the writer's own stop would go untested.
    screen.SCREEN_PUT_TEXT(std::string_view("ab\0cd", 5));
    screen.CONSOLE_WRITE_TEXT(std::string_view("ef\0gh", 5));
    EXPECT_EQ(row_text(screen, 3).substr(0, 6), "abef  ");
}

TEST_F(LocalScreenTest, HighCharacterWrappingAtTheWindowBottomStaysInTheWindow)
{
    // Row 22, column 79. The character is written first and the wrap then scrolls, so it ends up
    // at row 21, column 79.
    screen.SET_LOCAL_CURSOR(23, 80);
    screen.SCREEN_PUT_TEXT("\xDB");
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 22, 0 }));
    EXPECT_EQ(scrolls_so_far(), 1);
    EXPECT_EQ(screen.frame().at(21, 79).character, 0xDB);
    expect_status_line_kept();
}

// ---- Console output and the local attribute ----

TEST_F(LocalScreenTest, ConsoleCharactersSetTheLocalAttribute)
{
    screen.SET_LOCAL_ATTRIBUTE(0x07);
    // 1 asks for bright (8) and 33 for yellow, which is 6 in a text attribute: 0x0E. The local
    // attribute follows when the next console character is written, and the direct writer then
    // goes on in that colour.
    screen.CONSOLE_WRITE_TEXT("\x1b[1;33m");
    EXPECT_EQ(screen.local_attribute(), 0x07); // a colour change alone writes nothing
    screen.CONSOLE_WRITE_TEXT("A");
    EXPECT_EQ(screen.local_attribute(), 0x0E);
    screen.SCREEN_PUT_CHAR('B');
    EXPECT_EQ(screen.frame().at(0, 1), (platform::Cell { 'B', 0x0E }));
}

// ---- The window operations ----

TEST_F(LocalScreenTest, FullScreenWindowFreesAllRows)
{
    screen.FULL_SCREEN_WINDOW();
    EXPECT_EQ(screen.text_window_bottom(), WHOLE_SCREEN_WINDOW_BOTTOM);
    // Opening the window also moves the cursor, here from row 0 to row 22. A caller that needs the
    // old position has to save it first, as draw_status_line does.
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 22, 0 }));

    screen.SCREEN_PUT_CHAR('\n');
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 23, 0 }));
    screen.SET_LOCAL_CURSOR(25, 3);
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 24, 2 }));
    EXPECT_EQ(scrolls_so_far(), 0);

    // A line feed on the last row now scrolls the status line with everything else.
    screen.CONSOLE_WRITE_TEXT("\n");
    EXPECT_EQ(scrolls_so_far(), 1);
    EXPECT_EQ(row_text(screen, 22), status_top);
    EXPECT_EQ(row_text(screen, 23), status_bottom);
    EXPECT_EQ(row_text(screen, 24), std::string(80, ' '));

    screen.CONSOLE_WRITE_TEXT("\x1b[2J");
    for (int row = 0; row < platform::SCREEN_ROWS; ++row)
        EXPECT_EQ(row_text(screen, row), std::string(80, ' ')) << "row " << row;
}

struct RestoreCase {
    int line;
    int column;
    CursorPosition expected_cursor;
    int expected_bottom;
};

TEST_F(LocalScreenTest, RestoreTextWindowBringsTheCursorBackIntoTheWindow)
{
    const std::vector<RestoreCase> cases = {
        { 25, 8, { 22, 7 }, 22 },
        { 24, 1, { 22, 0 }, 22 },
        { 23, 80, { 22, 79 }, 22 },
        // Only ever called with the cursor on row 22 or below; above, the window follows it.
        { 10, 4, { 9, 3 }, 9 },
    };
    for (const RestoreCase& test_case : cases) {
        SCOPED_TRACE(testing::Message() << "line " << test_case.line);
        SetUp();
        screen.FULL_SCREEN_WINDOW();
        screen.SET_LOCAL_CURSOR(test_case.line, test_case.column);
        screen.RESTORE_TEXT_WINDOW();
        EXPECT_EQ(cursor_of(screen), test_case.expected_cursor);
        EXPECT_EQ(screen.text_window_bottom(), test_case.expected_bottom);
        EXPECT_EQ(scrolls_so_far(), 0);
        expect_status_line_kept();
    }
}

TEST_F(LocalScreenTest, ClearLocalScreenBlanksAllRowsAndFreesTheWindow)
{
    int minute_flags = 0;
    screen.on_clear_local_screen = [&minute_flags] { ++minute_flags; };
    screen.SET_LOCAL_CURSOR(12, 40);
    // The blue background is pending in the console when the screen is cleared, yet the cells come
    // out with PLAIN_ATTRIBUTE.
    screen.CONSOLE_WRITE_TEXT("\x1b[44m");
    screen.CLEAR_LOCAL_SCREEN();
    for (int row = 0; row < platform::SCREEN_ROWS; ++row) {
        EXPECT_EQ(row_text(screen, row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(screen.frame().at(row, 0).attribute, PLAIN_ATTRIBUTE) << "row " << row;
    }
    EXPECT_EQ(cursor_of(screen), (CursorPosition { 0, 0 }));
    EXPECT_EQ(screen.text_window_bottom(), WHOLE_SCREEN_WINDOW_BOTTOM);
    EXPECT_EQ(minute_flags, 1);
}

// Uses no fixture, because LocalScreenTest::SetUp would have changed the attribute and drawn on
// the screen before the first check.
TEST(LocalScreenInitialState, StartsAsTheDataModelSays)
{
    LocalScreen screen;
    EXPECT_EQ(screen.local_attribute(), 0);
    EXPECT_EQ(screen.text_window_bottom(), 22);
    EXPECT_EQ(screen.last_clamped_row(), 0);
    EXPECT_FALSE(screen.status_line_busy);
    // cursor_line and cursor_column count from 1 like SET_LOCAL_CURSOR, while read_cursor counts
    // from 0.
    EXPECT_EQ(screen.cursor_line(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
    screen.SET_LOCAL_CURSOR(7, 33);
    EXPECT_EQ(screen.cursor_line(), 7);
    EXPECT_EQ(screen.cursor_column(), 33);
}

} // namespace
} // namespace drivers
