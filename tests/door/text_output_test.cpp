// Text output: what reaches the caller's line and what the local screen shows, under the
// colour, display, carrier and ANSI switches.
#include "door/door_info.h"
#include "door/door_printf.h"
#include "door/text_output.h"
#include "drivers/local_screen.h"
#include "support/door_state.h"

#include <gtest/gtest.h>

namespace {

using door::door_info;
using test_support::sent_to_caller;

// The tests share global door state, so it is reset before each one. They rely on sent_to_caller
// giving just what was sent since its last call; a call without a check discards earlier output.
class TextOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first so that it cannot undo the three switches set after it.
        test_support::reset_door_state();
        door_info.screen_display = true;
        door_info.colour = 1;
        door::SET_ANSI(1);
    }
    // The line counts from 1, as in a cursor sequence, while the frame's rows and columns count
    // from 0.
    static std::string local_row(int line)
    {
        std::string text;
        const auto& frame = drivers::local_screen().frame();
        for (int column = 0; column < 80; ++column)
            text += static_cast<char>(frame.at(line - 1, column).character);
        return text;
    }
};

struct CursorCase {
    int row;
    int column;
    const char* sent;
};

TEST_F(TextOutput, MoveCursorSendsOnlyPositionsOnTheScreen)
{
    // Rows 1 to 25 and columns 1 to 80 are sent. The first four cases each step just outside one
    // limit; 25,80 and 1,1 are the outermost positions inside.
    const CursorCase cases[] = {
        { 0, 5, "" },
        { 26, 1, "" },
        { 1, 81, "" },
        { 1, 0, "" },
        { 25, 80, "\x1b[25;80H" },
        { 1, 1, "\x1b[1;1H" },
        { 3, 40, "\x1b[3;40H" },
    };
    for (const auto& c : cases) {
        door::MOVE_CURSOR(c.row, c.column);
        EXPECT_EQ(sent_to_caller(), c.sent) << c.row << "," << c.column;
    }
    // With ANSI off, even a position on the screen sends nothing.
    door::SET_ANSI(0);
    door::MOVE_CURSOR(3, 40);
    EXPECT_EQ(sent_to_caller(), "");
}

struct ColourCase {
    std::uint16_t colour_flag;
    std::int16_t number;
    const char* sent;
    std::uint8_t local_attribute;
};

TEST_F(TextOutput, SetColourFollowsTheCallersColourFlag)
{
    // 17 is the highest number tried that has its own sequence; 18 and -1 lie on either side of
    // the table and fall back to attribute 7.
    const ColourCase cases[] = {
        { 1, 14, "\x1b[1;33m", 14 }, { 1, 0, "\x1b[0m", 0 }, { 1, 1, "\x1b[34;40m", 1 },
        { 1, 17, "\x1b[0;31;47m", 17 }, { 1, 18, "\x1b[0;37m", 7 }, // out of the table: light grey
        { 1, -1, "\x1b[0;37m", 7 }, { 0, 14, "", 7 }, // no colour: nothing to the caller
        { 2, 14, "\x1b[0;37m", 7 }, // bit 0 clear but nonzero: grey, still sent
    };
    for (const auto& c : cases) {
        door_info.colour = c.colour_flag;
        door::SET_COLOUR(c.number);
        EXPECT_EQ(sent_to_caller(), c.sent) << c.colour_flag << "/" << c.number;
        EXPECT_EQ(drivers::local_screen().local_attribute(), c.local_attribute) << c.number;
    }
}

TEST_F(TextOutput, WithoutColourTheSequenceStillReachesTheLocalConsole)
{
    door_info.colour = 0;
    door_info.screen_display = false;
    door::SET_COLOUR(14);
    EXPECT_EQ(sent_to_caller(), "");
    // The local console's ANSI driver took "\e[0;37m": its attribute is light grey.
    drivers::local_screen().CONSOLE_WRITE_TEXT("X");
    // The X was written straight to the console, past the display switch, so its cell shows the
    // attribute that SET_COLOUR left there.
    EXPECT_EQ(drivers::local_screen().frame().at(0, 0).attribute, 0x07);
}

TEST_F(TextOutput, ClearScreenWithAndWithoutAnsi)
{
    door::SEND_TEXT("junk");
    sent_to_caller();
    door::CLEAR_SCREEN();
    EXPECT_EQ(sent_to_caller(), "\x1b[2J");
    EXPECT_EQ(local_row(1), std::string(80, ' '));

    door::SEND_TEXT("more");
    sent_to_caller();
    door::SET_ANSI(0);
    door_info.screen_display = false;
    door::CLEAR_SCREEN();
    // Without ANSI the caller gets a form feed in place of the escape sequence.
    EXPECT_EQ(sent_to_caller(), "\f");
    EXPECT_EQ(local_row(1), std::string(80, ' ')) << "the local window is cleared all the same";
}

TEST_F(TextOutput, AfterTheSessionEndedClearScreenLeavesBothScreens)
{
    door::SEND_TEXT("kept");
    sent_to_caller();
    door_info.session_ended = true;
    door::CLEAR_SCREEN();
    EXPECT_EQ(sent_to_caller(), "");
    EXPECT_EQ(local_row(1).substr(0, 4), "kept");
    door::SEND_TEXT("!");
    EXPECT_EQ(sent_to_caller(), "!") << "text is still sent";
}

TEST_F(TextOutput, CarrierLostStopsTheLineButNotTheLocalCopy)
{
    door_info.carrier_lost = true;
    door::SEND_TEXT("hello");
    door::SEND_ANSI_TEXT("\x1b[1;1Hthere");
    EXPECT_EQ(sent_to_caller(), "");
    // SEND_ANSI_TEXT obeys the cursor sequence locally, so "there" overwrites "hello" from column
    // 1.
    EXPECT_EQ(local_row(1).substr(0, 5), "there");
}

TEST_F(TextOutput, ScreenDisplayOffWritesNothingLocallyAndIsNotRepainted)
{
    door_info.screen_display = false;
    door::SEND_TEXT("hidden");
    EXPECT_EQ(sent_to_caller(), "hidden");
    door_info.screen_display = true;
    door::SEND_TEXT("seen");
    // The two blanks matter: had "hidden" been written to the screen, its last letters "en" would
    // still follow "seen".
    EXPECT_EQ(local_row(1).substr(0, 6), "seen  ");
}

TEST_F(TextOutput, EscapeSentAsPlainTextShowsLiterallyOnTheLocalScreen)
{
    door::SEND_TEXT("\x1b[2J");
    EXPECT_EQ(sent_to_caller(), "\x1b[2J");
    // SEND_TEXT puts the escape character into a cell like any other, so the sequence fills four
    // cells and clears nothing.
    EXPECT_EQ(local_row(1).substr(0, 4), "\x1b[2J");
}

TEST_F(TextOutput, SendCharIgnoresCarrierLossAndNewlineIsCrLf)
{
    door_info.carrier_lost = true;
    door::SEND_CHAR('x');
    EXPECT_EQ(sent_to_caller(), "x");
    door_info.carrier_lost = false;
    door::SEND_NEWLINE();
    EXPECT_EQ(sent_to_caller(), "\r\n");
}

TEST_F(TextOutput, LocalModeSendsNothingToTheLine)
{
    // This second reset comes after SetUp, so the display and ANSI switches are set again below.
    test_support::reset_door_state(false);
    door_info.screen_display = true;
    door::SET_ANSI(1);
    door::SEND_TEXT("local");
    door::SEND_CHAR('!');
    EXPECT_EQ(sent_to_caller(), "");
    EXPECT_EQ(local_row(1).substr(0, 6), "local!");
}

TEST_F(TextOutput, DoorPrintfFormatsIntoItsBufferAndNeverBeyond)
{
    door::DOOR_PRINTF("%d", 1234);
    EXPECT_EQ(sent_to_caller(), "1234");
    // A text longer than the buffer is cut at its 83 characters, on the line and on the screen.
    const std::string long_text(200, 'x');
    door::DOOR_PRINTF("\x1b[2;1H%s", long_text.c_str());
    // The cursor sequence uses 6 of the 83 characters, which leaves 77 for the text. On the 80
    // columns of row 2 that leaves 3 blanks.
    EXPECT_EQ(sent_to_caller(), "\x1b[2;1H" + std::string(83 - 6, 'x'));
    EXPECT_EQ(local_row(2), std::string(77, 'x') + "   ");
}

} // namespace
