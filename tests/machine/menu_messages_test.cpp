// The menu line and the message line as the caller sees them: each menu and message at its
// place and in its colours in both forms, the blanking of a line inside the frame, the pauses,
// where the cursor is left, and the end of a session that has ended.
#include "door/door_info.h"
#include "door/text_output.h"
#include "machine/menu_messages.h"
#include "platform/clock.h"
#include "support/caller_terminal.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"
#include "support/working_directory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

using door::door_info;
namespace message = machine::message;
namespace show_mode = machine::show_mode;
using test_support::CallerTerminal;
using test_support::colour_from_sgr;

constexpr std::int64_t MICROSECONDS_PER_SECOND = 1'000'000;

// Tests reach the machine through show() or show_on(), which make the call, time it and feed what
// was sent to a terminal. The terminal keeps its cells, colours and cursor from one call to the
// next within a test, so a later call draws over what an earlier one left.
class MenuMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first so that the settings below are not undone by it. They give the
        // colour form, and tests of the plain form clear door_info.colour themselves.
        test_support::reset_door_state();
        // Each pause takes exactly its time on the clock, and drawing none at all.
        clock.emplace();
        door_info.colour = 1;
        door_info.screen_display = true;
        door::SET_ANSI(1);
    }

    // Draws and shows the result on the caller's terminal; returns the clock's time it took.
    static std::int64_t show_on(CallerTerminal& screen, std::int16_t mode, std::int16_t code)
    {
        // Both clock readings enclose only the machine's call, so collecting the bytes and feeding
        // the terminal cannot count towards the pause.
        const std::int64_t before = platform::clock().monotonic_us();
        machine::SHOW_MENU_MESSAGE(mode, code);
        const std::int64_t taken = platform::clock().monotonic_us() - before;
        screen.feed(test_support::sent_to_caller());
        return taken;
    }
    // Draws on the fixture's lasting terminal; a test that needs an empty screen for each case
    // passes its own to show_on().
    std::int64_t show(std::int16_t mode, std::int16_t code) { return show_on(terminal, mode, code); }

    // Rows 21 and 22 full of X, so blanking shows.
    void fill_menu_and_message_lines()
    {
        // Each row gets its own cursor move, so the second run of 80 does not depend on where the
        // terminal leaves the cursor after filling column 80.
        terminal.feed("\x1b[21;1H" + std::string(80, 'X') + "\x1b[22;1H" + std::string(80, 'X'));
    }

    // Optional so that SetUp can build it after the door state is reset, rather than when the
    // fixture is constructed.
    std::optional<test_support::ClockMovedByWaits> clock;
    CallerTerminal terminal;
};

// The expected row after blanking a line full of X: 1 + 78 + 1 = 80 cells, with columns 1 and 80
// untouched because the frame's sides stand there.
std::string with_frame_edges_only()
{
    return "X" + std::string(78, ' ') + "X";
}

// ---------------------------------------------------------------------------------------------
// Menus

struct MenuCase {
    // The code is written as a plain number in the tables, so these tests also pin the numeric
    // values the machine answers to. Columns count from 1.
    std::int16_t code;
    int column;
    std::string text;
};

// The braces are part of the text on the screen. Code 16 has 50 characters from column 16, so it
// ends at column 65.
const MenuCase MENUS[] = {
    { 1, 10, "{R}edraw Screen     {I}nstructions     {P}lay Game     {Q}uit" },
    { 16, 16, "Hold Cards - {1},{2},{3},{4},{5}   {D}eal   {Q}uit" },
    { 17, 4, "{I}nsert Coin/{P}lay Credit  {R}edeem Credits  {D}eal  {M}ain Menu  {Q}uit" },
};

// 'k' under each hot-key letter (the one after an opening brace), 'w' under the words.
std::string hot_key_map(const std::string& text)
{
    // Gives one letter per character, braces counting as words: "{D}eal" becomes "wkwwww". The i >
    // 0 test keeps the first character from looking before the start of the text.
    std::string map;
    for (std::size_t i = 0; i < text.size(); ++i)
        map += i > 0 && text[i - 1] == '{' ? 'k' : 'w';
    return map;
}

TEST_F(MenuMessages, EachMenuStandsAtItsColumnWithItsHotKeysLitInBothForms)
{
    struct Form {
        std::uint16_t colour;
        const char* words;
        const char* hot_keys;
    };
    // In the colour form the words are bright white and the keys bright cyan; in the plain form
    // brightness alone sets the keys apart from grey words.
    const Form forms[] = {
        { 1, "1;37;40", "1;36;40" },
        { 0, "0;37;40", "1;37;40" },
    };
    for (const Form& form : forms) {
        for (const MenuCase& menu : MENUS) {
            SCOPED_TRACE("colour " + std::to_string(form.colour) + ", code " + std::to_string(menu.code));
            door_info.colour = form.colour;
            // A new terminal for each case, so the text found can only come from this call and not
            // from the menu before it.
            CallerTerminal screen;

            const std::int64_t taken = show_on(screen, show_mode::blank_menu_line, menu.code);

            // An assertion rather than an expectation, because the colour check below reads the
            // cells at this very position.
            ASSERT_EQ(screen.find(menu.text), std::make_pair(21, menu.column));
            const int last_column = menu.column + static_cast<int>(menu.text.size()) - 1;
            EXPECT_EQ(screen.colour_map(21, menu.column, 21, last_column,
                          { { 'k', colour_from_sgr(form.hot_keys) }, { 'w', colour_from_sgr(form.words) } }),
                hot_key_map(menu.text));
            EXPECT_EQ(screen.cursor(), std::make_pair(24, 80));
            EXPECT_EQ(taken, 0) << "a menu does not pause";
        }
    }
}

TEST_F(MenuMessages, ShorterMenuOverAnotherLeavesNoTrace)
{
    show(show_mode::blank_menu_line, message::betting_menu);
    show(show_mode::blank_menu_line, message::hold_menu);
    // The hold menu fills columns 16 to 65, so 15 blanks on each side make up the 80 columns and
    // show that nothing of the wider span remains.
    EXPECT_EQ(terminal.row_text(21),
        std::string(15, ' ') + "Hold Cards - {1},{2},{3},{4},{5}   {D}eal   {Q}uit" + std::string(15, ' '));
}

// ---------------------------------------------------------------------------------------------
// Blanking

TEST_F(MenuMessages, ModesOneAndTwoBlankTheirLineInsideTheFrameAndCodeZeroDrawsNothing)
{
    struct Case {
        std::int16_t mode;
        bool menu_line_blanked;
        bool message_line_blanked;
    };
    const Case cases[] = { { 0, false, false }, { 1, true, false }, { 2, false, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // Refilled on each round, since the terminal would otherwise still show the line blanked
        // by the mode before.
        fill_menu_and_message_lines();
        const std::int64_t taken = show(c.mode, message::none);
        EXPECT_EQ(
            terminal.row_text(21), c.menu_line_blanked ? with_frame_edges_only() : std::string(80, 'X'));
        EXPECT_EQ(
            terminal.row_text(22), c.message_line_blanked ? with_frame_edges_only() : std::string(80, 'X'));
        EXPECT_EQ(terminal.cursor(), std::make_pair(24, 80));
        EXPECT_EQ(taken, 0) << "blanking does not pause";
    }
}

TEST_F(MenuMessages, TheBlankedLineIsInTheDefaultColours)
{
    // Leaves the caller in bright, blinking yellow on red before the rows are filled, so a
    // blanking that kept the current colours would be caught. Columns 2 and 79, checked below, are
    // the first and last cells inside the frame.
    terminal.feed("\x1b[1;5;33;41m");
    fill_menu_and_message_lines();
    show(show_mode::blank_message_line, message::none);
    EXPECT_EQ(terminal.colour_at(22, 2), colour_from_sgr("0"));
    EXPECT_EQ(terminal.colour_at(22, 79), colour_from_sgr("0"));
}

TEST_F(MenuMessages, AWinOverALongerMessageReplacesItWhole)
{
    // This notice covers columns 8 to 73, well beyond the win's 33 to 47, so leftovers would show
    // on both sides. Columns 1 and 80 are expected blank too, as no frame was drawn here.
    show(show_mode::over_message_line, message::out_of_money);
    show(show_mode::blank_message_line, message::flush);
    EXPECT_EQ(terminal.row_text(22), std::string(32, ' ') + "WINNER!  FLUSH!" + std::string(33, ' '));
}

// ---------------------------------------------------------------------------------------------
// Messages

struct MessageCase {
    std::int16_t code;
    int column;
    std::string text;
    int pause_seconds;
};

const MessageCase WINS[] = {
    { 6, 30, "WINNER!  ROYAL FLUSH!", 4 },
    { 7, 28, "WINNER!  STRAIGHT FLUSH!", 4 },
    { 8, 32, "WINNER!  STRAIGHT!", 4 },
    { 9, 30, "WINNER!  4-OF-A-KIND!", 4 },
    { 10, 30, "WINNER!  FULL HOUSE!", 4 },
    { 11, 30, "WINNER!  3-OF-A-KIND!", 4 },
    { 12, 32, "WINNER!  2 PAIRS!", 4 },
    { 13, 24, "WINNER!  1 PAIR (JACKS OR BETTER)!", 4 },
    { 14, 33, "WINNER!  FLUSH!", 4 },
};

// Code 104 differs from the rest: it pauses for 8 seconds instead of 4 and parks the cursor, which
// the refusal test handles as its own case.
const MessageCase REFUSALS[] = {
    { 100, 23, "YOU DO NOT HAVE ANY CREDITS TO PLAY!", 4 },
    { 101, 22, "YOU DO NOT HAVE ANY CREDITS TO REDEEM!", 4 },
    { 102, 19, "YOU DO NOT HAVE ANY MONEY IN YOUR BANKROLL!", 4 },
    { 103, 13, "YOU HAVE NOT DEPOSITED ANY COINS OR PLAYED ANY CREDITS!", 4 },
    { 104, 8, "YOU'RE BEING RETURNED TO THE BBS!   YOU'RE OUT OF MONEY & CREDITS!", 8 },
};

void expect_pause(std::int64_t taken, int pause_seconds)
{
    // Exact equality is possible because the test clock moves only by waits: 4 seconds must read
    // as 4,000,000 microseconds.
    EXPECT_EQ(taken, pause_seconds * MICROSECONDS_PER_SECOND) << "its own pause, no more and no less";
}

TEST_F(MenuMessages, WinsBlinkAtTheirColumnInBothFormsAndParkTheCursorForTheirPause)
{
    struct Form {
        std::uint16_t colour;
        const char* sgr;
    };
    // Both forms blink and are bright; only the foreground changes, green in colour and white in
    // plain.
    for (const Form form : { Form { 1, "1;5;32;40" }, Form { 0, "1;5;37;40" } }) {
        door_info.colour = form.colour;
        for (const MessageCase& win : WINS) {
            SCOPED_TRACE("colour " + std::to_string(form.colour) + ", code " + std::to_string(win.code));
            const std::int64_t taken = show(show_mode::blank_message_line, win.code);
            ASSERT_EQ(terminal.find(win.text), std::make_pair(22, win.column));
            const int last_column = win.column + static_cast<int>(win.text.size()) - 1;
            // Comparing with a run of 'b' as long as the text checks every cell of the message,
            // spaces included, not just its first letter.
            EXPECT_EQ(
                terminal.colour_map(22, win.column, 22, last_column, { { 'b', colour_from_sgr(form.sgr) } }),
                std::string(win.text.size(), 'b'));
            EXPECT_TRUE(terminal.colour_at(22, win.column).blink);
            EXPECT_EQ(terminal.cursor(), std::make_pair(24, 80));
            expect_pause(taken, win.pause_seconds);
        }
    }
}

TEST_F(MenuMessages, RefusalsInLightRedLeaveTheCursorAtTheirEndAndTheNoticeParksIt)
{
    for (const MessageCase& refusal : REFUSALS) {
        SCOPED_TRACE("code " + std::to_string(refusal.code));
        // As in play: the message line has been blanked, which leaves the black background set.
        show(show_mode::blank_message_line, message::none);
        const std::int64_t taken = show(show_mode::over_message_line, refusal.code);
        ASSERT_EQ(terminal.find(refusal.text), std::make_pair(22, refusal.column));
        const int last_column = refusal.column + static_cast<int>(refusal.text.size()) - 1;
        EXPECT_EQ(
            terminal.colour_map(22, refusal.column, 22, last_column, { { 'r', colour_from_sgr("1;31;40") } }),
            std::string(refusal.text.size(), 'r'));
        // A refusal leaves the cursor just past its last letter: code 100 has 36 characters from
        // column 23, ends at 58 and leaves the cursor at 59.
        const auto expected_cursor
            = refusal.code == 104 ? std::make_pair(24, 80) : std::make_pair(22, last_column + 1);
        EXPECT_EQ(terminal.cursor(), expected_cursor);
        expect_pause(taken, refusal.pause_seconds);
    }
}

// With the colour flag clear no colour number reaches the caller: the refusal shows in the
// terminal's ordinary colours, which the previous call left at grey on black.
TEST_F(MenuMessages, PlainRefusalsShowInTheOrdinaryColoursAfterTheLastCall)
{
    door_info.colour = 0;
    show(show_mode::blank_menu_line, message::main_menu);
    show(show_mode::over_message_line, message::no_money_in_bankroll);
    ASSERT_EQ(terminal.find("YOU DO NOT HAVE ANY MONEY IN YOUR BANKROLL!"), std::make_pair(22, 19));
    // The message is 43 characters long, so columns 19 and 61 are its first and last cells.
    EXPECT_EQ(terminal.colour_at(22, 19), colour_from_sgr("0;40"));
    EXPECT_EQ(terminal.colour_at(22, 61), colour_from_sgr("0;40"));
}

TEST_F(MenuMessages, TheLinesEndInTheDefaultColoursOnBlack)
{
    // One code of each kind: nothing, a menu, a win and a refusal. The raw bytes are examined
    // here, since the closing sequence must be the very last thing sent.
    for (std::int16_t code : { 0, 1, 6, 100 }) {
        machine::SHOW_MENU_MESSAGE(show_mode::over_message_line, code);
        EXPECT_TRUE(test_support::sent_to_caller().ends_with("\x1b[0;40m")) << "code " << code;
    }
}

// ---------------------------------------------------------------------------------------------
// The end of the session

TEST_F(MenuMessages, AnEndedSessionEndsTheProgramWithExitCodeOne)
{
    // The calls below end the program, so they run from a scratch directory, away from the
    // directory the tests were started in. It is declared before the change of directory and
    // therefore outlives it.
    test_support::ScratchDirectory directory;
    const test_support::WorkingDirectory inside(directory.path());
    ASSERT_TRUE(inside.entered());
    door_info.session_ended = true;
    // EXPECT_EXIT runs each call in a child process, so the exit does not stop the loop. Code 0 is
    // included because the session's end must be noticed even when there is no text to draw.
    for (std::int16_t code : { 0, 1, 6, 104 })
        EXPECT_EXIT(
            machine::SHOW_MENU_MESSAGE(show_mode::blank_message_line, code), ::testing::ExitedWithCode(1), "")
            << "code " << code;
}

} // namespace
