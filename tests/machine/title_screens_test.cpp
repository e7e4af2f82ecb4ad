// The title screen and the instruction pages as the caller sees them: the title's letters,
// card fans and version line in both forms and its pause, the pages' shared frame, their texts
// and questions, the way the answers lead from page to page and back to the machine, and the
// end of a session that has ended.
#include "door/door_info.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "drivers/serial_driver.h"
#include "machine/machine_screen.h"
#include "machine/title_screens.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/event_loop.h"
#include "support/caller_terminal.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"
#include "support/working_directory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using door::door_info;
using test_support::CallerTerminal;
using test_support::CellColour;
using test_support::colour_from_sgr;

constexpr std::int64_t MICROSECONDS_PER_SECOND = 1'000'000;
// Marks where one screen ends and the next begins. The title is expected to open with it, and
// screens_of() cuts a longer run apart at each occurrence.
constexpr std::string_view CLEAR = "\x1b[2J";

// The operation runs to its end inside this call, so the keys it will wait for have to be typed
// with press() beforehand.
std::string collected_while(const std::function<void()>& operation)
{
    return test_support::sent_to_caller_during(operation);
}

void press(std::string_view keys)
{
    test_support::caller_types(keys);
}

// Takes a string piece rather than a char because the box characters in the expected rows are
// several bytes each in UTF-8, which the fill constructor of std::string cannot repeat. A count of
// zero or less gives an empty string.
std::string repeated(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Common ground for the title and the page tests: a reset door, a clock that the code's own waits
// move, a session with colour and plenty of time, and a terminal that turns the sent bytes back
// into screen cells. Tests that need another form or an ended session change door_info after
// SetUp().
class Screens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the door_info fields are filled in below, so that the values a
        // test starts from are the ones set here and not leftovers of the test before.
        test_support::reset_door_state();
        // The pauses move a stopped clock by their own spans, once the caller's typed keys have
        // been looked at: a title's ten seconds pass at once, however loaded the machine.
        clock.emplace(test_support::Descriptors::looked_at);
        door_info.colour = 1;
        door_info.screen_display = true;
        // Enough time left that no key poll ends the session.
        door_info.minutes_granted = 2000;
        door::SET_ANSI(1);
    }

    // Runs the operation and shows what it sent on the caller's terminal.
    std::string show(const std::function<void()>& operation)
    {
        // The bytes are returned as well as drawn, since a test may check both the raw sequence
        // (how it starts and ends) and the resulting cells. The terminal member keeps its content
        // between calls.
        std::string bytes = collected_while(operation);
        terminal.feed(bytes);
        return bytes;
    }

    // Runs the operation in a child process with the session ended, in a scratch directory.
    static void expect_session_end(const std::function<void()>& operation)
    {
        test_support::ScratchDirectory directory;
        const test_support::WorkingDirectory inside(directory.path());
        // The directory is entered before EXPECT_EXIT starts the child, so whatever the program
        // writes on its way out lands in the scratch directory. If it cannot be entered, the
        // ASSERT leaves this helper and no child is run. An operation that returns instead of
        // exiting with code 1 fails the test.
        ASSERT_TRUE(inside.entered());
        EXPECT_EXIT(operation(), ::testing::ExitedWithCode(1), "");
    }

    // Optional so that the clock can be built in SetUp() after the door state has been reset,
    // rather than together with the fixture.
    std::optional<test_support::ClockMovedByWaits> clock;
    CallerTerminal terminal;
};

// ---------------------------------------------------------------------------------------------
// The title

class TitleScreen : public Screens { };

TEST_F(TitleScreen, HoldsTenSecondsAndLeavesATypedKeyWaiting)
{
    press("x");
    // Measured on the platform clock, which the title's waits move, not on real time. The pause
    // must therefore show up as at least 10 * 1'000'000 microseconds between the two readings.
    const std::int64_t before = platform::clock().monotonic_us();
    const std::string bytes = show(machine::SHOW_TITLE);
    EXPECT_GE(platform::clock().monotonic_us() - before, 10 * MICROSECONDS_PER_SECOND);
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 1) << "the title reads no key";
    EXPECT_TRUE(bytes.starts_with(CLEAR));
    EXPECT_TRUE(bytes.ends_with("\x1b[0;40m\x1b[24;80H"));
    // The same end position as in the bytes above, but read from the terminal: this also proves
    // that the sequence was understood as a cursor move to row 24, column 80.
    EXPECT_EQ(terminal.cursor(), std::make_pair(24, 80));
}

// A rectangle of screen cells with 1-based rows and columns, all four edges included. The version
// line's box, rows 14 to 15 and columns 36 to 46, is thus 2 rows of 11 cells, the length of
// "VERSION 2.0".
struct Box {
    int top;
    int left;
    int bottom;
    int right;
    bool holds(int row, int column) const
    {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
};

// Scans the whole screen for cells in the letters' colour and requires each to lie in one of the
// two word boxes. The boxes share row 10: a letter there in columns 29 to 55 counts for the second
// word, one in columns 22 to 28 or 56 to 59 can belong to the first word alone, and both kinds
// must occur.
TEST_F(TitleScreen, TheWordsStayInTheirBandsAndInterlockOnRowTen)
{
    const Box first_word { 6, 22, 10, 59 };
    const Box second_word { 10, 29, 14, 55 };
    // Left out of the scan because, without colour, the version and its rule have the same bright
    // white on black as the letters and would be counted as stray letter cells.
    const Box version_line { 14, 36, 15, 46 };
    for (std::uint16_t colour : { 1, 0 }) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        door_info.colour = colour;
        CallerTerminal screen;
        screen.feed(collected_while(machine::SHOW_TITLE));
        // Bright green on black with colour, bright white on black without. The background
        // matters: the cards' borders are bright white too, but on a white ground, so they do not
        // match.
        const CellColour letters = colour_from_sgr(colour != 0 ? "1;32;40" : "1;37;40");
        // 26 entries let the screen rows 1 to 25 be used as indexes directly.
        int cells_by_row[26] = {};
        bool row_ten_in_first_word_only = false;
        bool row_ten_in_second_word = false;
        for (int row = 1; row <= 25; ++row) {
            const std::string characters = screen.cp437_row(row);
            for (int column = 1; column <= 80; ++column) {
                if (characters[static_cast<std::size_t>(column - 1)] == ' ' || version_line.holds(row, column)
                    || screen.colour_at(row, column) != letters)
                    continue;
                EXPECT_TRUE(first_word.holds(row, column) || second_word.holds(row, column))
                    << "a letter at " << row << "," << column;
                ++cells_by_row[row];
                if (row == 10 && second_word.holds(row, column))
                    row_ten_in_second_word = true;
                if (row == 10 && !second_word.holds(row, column))
                    row_ten_in_first_word_only = true;
            }
        }
        // A gap in the lettering would show as a row with no cell: the two words together have to
        // reach every row from 6 to 14.
        for (int row = 6; row <= 14; ++row)
            EXPECT_GT(cells_by_row[row], 0) << "row " << row;
        EXPECT_TRUE(row_ten_in_first_word_only);
        EXPECT_TRUE(row_ten_in_second_word);
    }
}

// The byte of a code page 437 character, as the terminal's CP437 rows hold it.
char cp437(char32_t code_point)
{
    // The box-drawing characters have codes above 127, so the byte is cast to char here to compare
    // equal with the chars of a terminal row, whatever the signedness of char.
    return static_cast<char>(platform::cp437_from_unicode(code_point));
}

// One expected card corner, at a 1-based row and column; the lookups subtract 1 from the column to
// index the row's string.
struct Corner {
    int row;
    int column;
    char32_t character;
};

// Computes where the corners of five cards per fan must be. A card is 7 columns wide and 5 rows
// high, so the first left card spans rows 8 to 12 and columns 3 to 9, and the fifth, which lies in
// front, rows 12 to 16 and columns 19 to 25. The right fan is its mirror image, from columns 73 to
// 79 inward to 57 to 63.
TEST_F(TitleScreen, TheFansCardsLieOneRowLowerAndFourColumnsInwardEach)
{
    std::vector<Corner> corners;
    for (int card = 0; card < 5; ++card) {
        // For cards 0 to 4 the tops are rows 8 to 12, the left fan's left edges columns 3, 7, 11,
        // 15 and 19, and the right fan's right edges columns 79, 75, 71, 67 and 63.
        const int top = 8 + card;
        const int left_fan_left = 3 + 4 * card;
        const int right_fan_right = 79 - 4 * card;
        // The top edge and the outer bottom corner of every card show; of the front card, all four.
        corners.push_back({ top, left_fan_left, U'┌' });
        corners.push_back({ top, left_fan_left + 6, U'┐' });
        corners.push_back({ top + 4, left_fan_left, U'└' });
        corners.push_back({ top, right_fan_right - 6, U'┌' });
        corners.push_back({ top, right_fan_right, U'┐' });
        corners.push_back({ top + 4, right_fan_right, U'┘' });
    }
    // The inner bottom corners of the two front cards. On the other cards this corner is covered:
    // card 0 of the left fan would have it at row 12, column 9, inside card 1, which spans rows 9
    // to 13 and columns 7 to 13.
    corners.push_back({ 16, 25, U'┘' });
    corners.push_back({ 16, 57, U'└' });

    for (std::uint16_t colour : { 1, 0 }) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        door_info.colour = colour;
        CallerTerminal screen;
        screen.feed(collected_while(machine::SHOW_TITLE));
        for (const Corner& corner : corners) {
            SCOPED_TRACE(std::to_string(corner.row) + "," + std::to_string(corner.column));
            EXPECT_EQ(screen.cp437_row(corner.row)[static_cast<std::size_t>(corner.column - 1)],
                cp437(corner.character));
            // The card borders keep bright white on white in both forms; only the ranks and pips
            // change with the colour setting.
            EXPECT_EQ(screen.colour_at(corner.row, corner.column), colour_from_sgr("1;37;47"));
        }
        // The front cards' inner edges cover the cards behind them.
        EXPECT_EQ(screen.cp437_row(14)[18], cp437(U'│'));
        // String index 24 is column 25, the right edge of the left front card. Indexes 56 and 62
        // below are columns 57 and 63, the two edges of the right front card.
        EXPECT_EQ(screen.cp437_row(14)[24], cp437(U'│'));
        EXPECT_EQ(screen.cp437_row(14)[56], cp437(U'│'));
        EXPECT_EQ(screen.cp437_row(14)[62], cp437(U'│'));
        // The front cards end on row 16, so the row below them must be blank over its full width.
        EXPECT_EQ(screen.cp437_row(17), std::string(80, ' '));
    }
}

// A rank or pip expected on a card: its 1-based starting cell, its text in CP437 bytes, and its
// colour when the caller has colour.
struct Index {
    int row;
    int column;
    std::string text;
    const char* colour_form;
};

// Each rank sits one row below its card's top edge and next to the outer border, with the pip one
// row further down: the first left card has its corner at row 8, column 3, so its "10" starts at
// 9,4 and its pip is at 10,4. The right fan has the opposite colours, and its "10" starts at
// column 77 so that the second digit ends at 78, next to the border in column 79.
TEST_F(TitleScreen, RanksAndPipsAlternateRedAndBlackWithColourAndAreAllBlackWithout)
{
    const char* red = "0;31;47";
    const char* black = "0;30;47";
    // A single CP437 byte, so the size of an index text equals the number of cells it covers,
    // which the substr and the colour loop below rely on.
    const std::string pip(1, cp437(U'■'));
    // Rank over pip in each card's outer top corner; the front cards also in the other corner,
    // pip over rank.
    // clang-format off
    const Index indexes[] = {
        { 9, 4, "10", red }, { 10, 4, pip, red },
        { 10, 8, "J", black }, { 11, 8, pip, black },
        { 11, 12, "Q", red }, { 12, 12, pip, red },
        { 12, 16, "K", black }, { 13, 16, pip, black },
        { 13, 20, "A", red }, { 14, 20, pip, red },
        { 14, 24, pip, red }, { 15, 24, "A", red },
        { 9, 77, "10", black }, { 10, 78, pip, black },
        { 10, 74, "J", red }, { 11, 74, pip, red },
        { 11, 70, "Q", black }, { 12, 70, pip, black },
        { 12, 66, "K", red }, { 13, 66, pip, red },
        { 13, 62, "A", black }, { 14, 62, pip, black },
        { 14, 58, pip, black }, { 15, 58, "A", black },
    };
    // clang-format on
    for (std::uint16_t colour : { 1, 0 }) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        door_info.colour = colour;
        CallerTerminal screen;
        screen.feed(collected_while(machine::SHOW_TITLE));
        for (const Index& index : indexes) {
            SCOPED_TRACE(std::to_string(index.row) + "," + std::to_string(index.column));
            EXPECT_EQ(screen.cp437_row(index.row).substr(
                          static_cast<std::size_t>(index.column - 1), index.text.size()),
                index.text);
            // Without colour the red entries of the table are expected in black, like the others.
            const CellColour expected = colour_from_sgr(colour != 0 ? index.colour_form : black);
            // Runs twice for "10", which covers two cells, and once for the other ranks and the
            // pips.
            for (std::size_t offset = 0; offset < index.text.size(); ++offset)
                EXPECT_EQ(screen.colour_at(index.row, index.column + static_cast<int>(offset)), expected);
        }
        // Nothing else is written on the cards: the rest of the front left card is blank.
        EXPECT_EQ(screen.cp437_row(13).substr(20, 4), "    ");
        // Columns 20 to 23: on this row the rank stands at the right, in column 24, while on row
        // 13 it stands at the left, in column 20, and the blanks follow it.
        EXPECT_EQ(screen.cp437_row(15).substr(19, 4), "    ");
    }
}

TEST_F(TitleScreen, VersionLineAndItsRuleUnderTheWords)
{
    struct Form {
        std::uint16_t colour;
        const char* version;
    };
    // Without colour the version shows in the bright white the title's letters leave behind.
    for (const Form form : { Form { 1, "0;37" }, Form { 0, "1;37;40" } }) {
        SCOPED_TRACE("colour " + std::to_string(form.colour));
        door_info.colour = form.colour;
        CallerTerminal screen;
        screen.feed(collected_while(machine::SHOW_TITLE));
        EXPECT_EQ(screen.find("VERSION 2.0"), std::make_pair(14, 36));
        EXPECT_EQ(screen.colour_at(14, 36), colour_from_sgr(form.version));
        // Column 46 is the last of the 11 cells that start at column 36, so the first and the last
        // character of the version are both checked for colour.
        EXPECT_EQ(screen.colour_at(14, 46), colour_from_sgr(form.version));
        // Takes columns 35 to 47, one cell more on each side than the rule itself. The blanks at
        // both ends prove that the rule is exactly as long as the version text above it.
        EXPECT_EQ(screen.cp437_row(15).substr(34, 13), " " + std::string(11, cp437(U'─')) + " ");
        EXPECT_EQ(screen.colour_at(15, 36), colour_from_sgr("1;37;40"));
        EXPECT_EQ(screen.colour_at(15, 46), colour_from_sgr("1;37;40"));
    }
}

TEST_F(TitleScreen, AnEndedSessionEndsTheProgramWithExitCodeOne)
{
    door_info.session_ended = true;
    expect_session_end(machine::SHOW_TITLE);
}

// ---------------------------------------------------------------------------------------------
// The instruction pages

class InstructionPages : public Screens {
protected:
    // The screens of a run, each from its clear on.
    static std::vector<std::string> screens_of(const std::string& bytes)
    {
        // Bytes sent before the first clear belong to no screen and are dropped; a run without any
        // clear gives an empty list.
        std::vector<std::string> screens;
        std::size_t start = bytes.find(CLEAR);
        while (start != std::string::npos) {
            // The search starts past the current clear. From start itself it would find the same
            // one again and the loop would not end.
            const std::size_t next = bytes.find(CLEAR, start + CLEAR.size());
            screens.push_back(
                bytes.substr(start, next == std::string::npos ? std::string::npos : next - start));
            start = next;
        }
        return screens;
    }

    // 1 to 3 for an instruction page, 0 for the machine screen, -1 for anything else.
    int which_screen(const std::string& screen_bytes)
    {
        // The machine is recognised by drawing it anew and comparing the bytes exactly, so it has
        // to be drawn from the same door and game state as in the run under test.
        if (screen_bytes == machine_screen_bytes())
            return 0;
        CallerTerminal screen;
        screen.feed(screen_bytes);
        // An instruction page is told by its question on row 22, the row that the shared frame
        // keeps for it. A screen with none of the questions there falls through to -1, which no
        // expected list contains.
        for (int page = 1; page <= 3; ++page) {
            if (screen.row_text(22).find(QUESTIONS[page - 1]) != std::string::npos)
                return page;
        }
        return -1;
    }

    std::string machine_screen_bytes() { return collected_while(machine::DRAW_MACHINE); }

    // The page a function shows, put on the caller's terminal; the key answers it.
    std::string page_shown_by(void (*show_page)(), std::string_view key)
    {
        // The key is typed first because the page waits for its answer inside the call. Leaving
        // the page draws the machine as well, so the run holds more than one screen and only the
        // first goes to the terminal.
        press(key);
        const std::vector<std::string> screens = screens_of(collected_while(show_page));
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. The code after it must therefore cope with an empty list, for which
        // front() would be undefined.
        EXPECT_FALSE(screens.empty());
        if (!screens.empty())
            terminal.feed(screens.front());
        return screens.empty() ? std::string() : screens.front();
    }

    // In page order: page n has its question at index n - 1, which which_screen() and the frame
    // test both use.
    static constexpr const char* QUESTIONS[] = {
        "DO YOU WISH TO REVIEW WINNING HANDS AND PAYOFF VALUES? [Y/n]",
        "DO YOU WISH TO REVIEW THE TOURNAMENT INSTRUCTIONS? [Y/n]",
        "PRESS ANY KEY TO RETURN TO THE GAME",
    };
};

// Centres the frame on the 80-column screen: 6 blanks, 68 cells, 6 blanks, which puts the borders
// in columns 7 and 74. The inside has to cover exactly 68 cells, whatever its length in bytes.
std::string frame_row(std::string_view inside)
{
    return std::string(6, ' ') + std::string(inside) + std::string(6, ' ');
}

// Pads the text to 64 cells, from column 9 to 72. The text must be plain ASCII of at most 64
// characters: the subtraction is unsigned, and a longer text would ask for an enormous padding.
// "TOURNAMENT PLAY", with 15 characters, gets 49 blanks.
std::string body_row(std::string_view text)
{
    return frame_row("│ " + std::string(text) + std::string(64 - text.size(), ' ') + " │");
}

// One instruction page with a key that leads from it straight back to the machine, and the 1-based
// column where the "<" before its question stands.
struct PageCase {
    void (*show_page)();
    const char* key;
    int question_column;
};

const PageCase PAGES[] = {
    { machine::SHOW_INSTRUCTIONS, "N", 9 },
    { machine::SHOW_PAYOFFS, "N", 11 },
    { machine::SHOW_TOURNAMENT_RULES, " ", 22 },
};

TEST_F(InstructionPages, ShareOneFrameWithTheQuestionAtItsColumn)
{
    // Two corners and 66 line characters make the 68 cells that frame_row() expects. In the
    // heading, 19 shaded cells on each side of the 28-character title give the same 66.
    const std::string top = frame_row("╒" + repeated("═", 66) + "╕");
    const std::string heading
        = frame_row("│" + repeated("░", 19) + " VORLANE POKER Instructions " + repeated("░", 19) + "│");
    const std::string divider = frame_row("╞" + repeated("═", 66) + "╡");
    const std::string bottom = frame_row("╘" + repeated("═", 66) + "╛");
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const PageCase& c = PAGES[page - 1];
        const std::string bytes = page_shown_by(c.show_page, c.key);
        EXPECT_TRUE(bytes.ends_with("\x1b[24;80H")) << "the cursor waits out of the way";
        EXPECT_EQ(terminal.row_text(1), std::string(80, ' '));
        EXPECT_EQ(terminal.row_text(2), top);
        EXPECT_EQ(terminal.row_text(3), heading);
        EXPECT_EQ(terminal.row_text(4), divider);
        EXPECT_EQ(terminal.row_text(5), body_row(""));
        for (int row = 6; row <= 19; ++row) {
            // Rows 6 to 19 hold each page's own text, so only their borders are compared here. The
            // CP437 form has one byte per cell, which lets substr count in columns: 1 to 8 here,
            // 73 to 80 below.
            EXPECT_EQ(terminal.cp437_row(row).substr(0, 8), "      " + std::string(1, cp437(U'│')) + " ");
            EXPECT_EQ(terminal.cp437_row(row).substr(72), " " + std::string(1, cp437(U'│')) + "      ");
        }
        EXPECT_EQ(terminal.row_text(20), body_row(""));
        EXPECT_EQ(terminal.row_text(21), divider);
        const std::string question = QUESTIONS[page - 1];
        // Blanks from the cell after ">" up to column 73, just inside the right border. The first
        // page's question has 60 characters and starts at 9, so the first free column is 9 + 2 +
        // 60 + 2 = 73 and one blank remains; the last page's has 35 at column 22, so 61 is free
        // and 13 remain.
        const int spaces_after = 73 - (c.question_column + 2 + static_cast<int>(question.size()) + 2) + 1;
        EXPECT_EQ(terminal.row_text(22),
            frame_row("│" + std::string(static_cast<std::size_t>(c.question_column - 8), ' ') + "< "
                + question + " >" + std::string(static_cast<std::size_t>(spaces_after), ' ') + "│"));
        EXPECT_EQ(terminal.row_text(23), bottom);
        EXPECT_EQ(terminal.row_text(24), std::string(80, ' '));
    }
}

TEST_F(InstructionPages, FrameInBrightGreenAndQuestionInWhiteWithColourAndOrdinaryColoursWithout)
{
    struct Form {
        std::uint16_t colour;
        const char* frame;
        const char* question;
    };
    // Without colour no colour number reaches the caller: the page keeps the terminal's
    // ordinary colours.
    for (const Form form : { Form { 1, "1;32", "1;37" }, Form { 0, "0", "0" } }) {
        SCOPED_TRACE("colour " + std::to_string(form.colour));
        door_info.colour = form.colour;
        CallerTerminal screen;
        press("N");
        // The run also contains the machine that "N" returns to, so only its first screen is fed.
        // With at(), a run without any screen throws and fails the test instead of reading past
        // the end.
        screen.feed(screens_of(collected_while(machine::SHOW_INSTRUCTIONS)).at(0));
        // Samples of what shares the frame's colour: the borders, the heading, the body text from
        // column 9 on, and on row 22 the "<" in column 9 and the blank before the ">" in column
        // 71.
        for (auto [row, column] : { std::pair { 2, 7 }, { 3, 30 }, { 6, 7 }, { 6, 9 }, { 18, 30 }, { 22, 9 },
                 { 22, 71 }, { 22, 74 }, { 23, 74 } })
            EXPECT_EQ(screen.colour_at(row, column), colour_from_sgr(form.frame)) << row << "," << column;
        // The first page's question covers columns 11 to 70, so these are its first cell, one in
        // the middle and its last.
        for (int column : { 11, 40, 70 })
            EXPECT_EQ(screen.colour_at(22, column), colour_from_sgr(form.question)) << column;
    }
}

TEST_F(InstructionPages, HowToPlayAndPayoffPagesShowTheirTextRowByRow)
{
    // Fourteen entries for rows 6 to 19; the empty last one requires row 19 to be blank between
    // the borders. The payoff table below fills the same fourteen rows.
    const std::vector<std::string> how_to_play = {
        "Vorlane Poker is designed to simulate a casino-style video poker",
        "machine.  Game play is very simple!  Players begin each session",
        "with a $50 bankroll.  To play a hand, deposit 1-5 coins or play",
        "1-5 credits.  Each coin/credit is worth $1.  Press 'D' to deal",
        "5 cards.  Then press the number of the HOLD button below each",
        "card you wish to hold (you can hold 0-5 cards).  Finally, press",
        "'D' again to deal any replacement cards.  The machine will auto-",
        "matically determine the results of each hand.  Winning hands are",
        "paid as credits, based on the number of coins/credits bet and",
        "the value of the winning card combination.  The machine shuffles",
        "a standard 52 card deck before each hand and it will pay off for",
        "the standard poker hand combinations of One Pair (Jacks or",
        "better) through Royal Flush.",
        "",
    };
    const std::vector<std::string> payoffs = {
        "POKER HAND                  SAMPLE HAND            *PAYOFF VALUE",
        "~~~~~~~~~~                  ~~~~~~~~~~~             ~~~~~~~~~~~~",
        "ROYAL FLUSH..................A-K-Q-J-10 (ONE SUIT)......$250 **",
        "STRAIGHT FLUSH...............9-8-7-6-5 (ONE SUIT).......$50",
        "FOUR-OF-A-KIND...............6-6-6-6-8..................$25",
        "FULL HOUSE...................J-J-J-9-9..................$8",
        "FLUSH........................5-3-J-2-K (ONE SUIT).......$5",
        "STRAIGHT.....................3-4-5-6-7 (ANY SUIT).......$4",
        "THREE-OF-A-KIND..............K-K-K-3-8..................$3",
        "TWO PAIRS....................4-4-7-7-Q..................$2",
        "ONE PAIR (JACKS OR BETTER)...Q-Q-8-6-J..................$1",
        "",
        "    *  ACTUAL PAYOFF = COINS/CREDITS BET TIMES PAYOFF VALUE",
        "   **  ROYAL FLUSH WITH 5 COINS PAYS $4,000",
    };
    const std::pair<void (*)(), const std::vector<std::string>*> pages[] = {
        { machine::SHOW_INSTRUCTIONS, &how_to_play },
        { machine::SHOW_PAYOFFS, &payoffs },
    };
    for (const auto& [show_page, text] : pages) {
        // The returned bytes are not needed here: the call has put the page on the terminal, and
        // its leading clear removes the page of the previous round.
        page_shown_by(show_page, "N");
        for (std::size_t line = 0; line < text->size(); ++line)
            EXPECT_EQ(terminal.row_text(6 + static_cast<int>(line)), body_row((*text)[line]))
                << "row " << 6 + line;
    }
}

TEST_F(InstructionPages, TournamentRulesOpenOnTheSysOpsTournamentsAndRunOnIntoTheFixedRows)
{
    // Rows 6 and 7 are the heading, rows 8 to 10 the opening text, and the nine fixed rows follow
    // from 11 to 19. The sentence begun at the end of row 10 goes on in the first fixed row.
    page_shown_by(machine::SHOW_TOURNAMENT_RULES, " ");
    const std::vector<std::string> fixed_rows = {
        "highest cumulative bankroll at the end of the last day of the",
        "tournament is the winner.  There are no ties in Vorlane Poker",
        "tournaments!  If 2 or more player's bankrolls are the same, the",
        "player who played last is considered the leader/winner.",
        "Tournament players can play Vorlane Poker as many times each day",
        "as the SysOp allows, however, only the first play session each",
        "day is recorded in the tournament database.  A tournament status",
        "screen displays basic tournament data, the current leader, and",
        "your bankroll.  A history screen displays the last 10 winners.",
    };
    EXPECT_EQ(terminal.row_text(6), body_row("TOURNAMENT PLAY"));
    EXPECT_EQ(terminal.row_text(7), body_row("~~~~~~~~~~~~~~~"));
    for (std::size_t line = 0; line < fixed_rows.size(); ++line)
        EXPECT_EQ(terminal.row_text(11 + static_cast<int>(line)), body_row(fixed_rows[line]))
            << "row " << 11 + line;

    std::string opening;
    for (int row = 8; row <= 10; ++row) {
        const std::string text = terminal.row_text(row).substr(8, 64);
        EXPECT_NE(text.find_first_not_of(' '), std::string::npos) << "row " << row << " holds text";
        opening += text.substr(0, text.find_last_not_of(' ') + 1) + " ";
    }
    EXPECT_TRUE(opening.ends_with("The tournament player with the ")) << opening;
    EXPECT_NE(opening.find("SysOp"), std::string::npos) << opening;
    EXPECT_NE(opening.find("continuous"), std::string::npos) << opening;
    EXPECT_NE(opening.find("1 to 31 days"), std::string::npos) << opening;
}

TEST_F(InstructionPages, AnswersLeadToTheNextPageOrBackToTheMachine)
{
    struct Case {
        void (*first_page)();
        const char* keys;
        std::vector<int> screens; // pages 1 to 3, 0 the machine
    };
    // Y in either case and Enter lead on, N in either case leads to the machine, and any key
    // leaves the last page. In "q7 Y?n" the q, the 7 and the blank are passed over until Y opens
    // page 2; there the "?" is passed over and n returns to the machine, hence 1, 2, 0.
    const Case cases[] = {
        { machine::SHOW_INSTRUCTIONS, "N", { 1, 0 } },
        { machine::SHOW_INSTRUCTIONS, "n", { 1, 0 } },
        { machine::SHOW_INSTRUCTIONS, "YN", { 1, 2, 0 } },
        { machine::SHOW_INSTRUCTIONS, "\r\rx", { 1, 2, 3, 0 } },
        { machine::SHOW_INSTRUCTIONS, "yy\r", { 1, 2, 3, 0 } },
        { machine::SHOW_INSTRUCTIONS, "q7 Y?n", { 1, 2, 0 } },
        { machine::SHOW_PAYOFFS, "N", { 2, 0 } },
        { machine::SHOW_PAYOFFS, "Y\x1b", { 2, 3, 0 } },
        { machine::SHOW_TOURNAMENT_RULES, "N", { 3, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("keys ") + c.keys);
        press(c.keys);
        std::vector<int> shown;
        // The run has been collected completely before which_screen() draws its own machine for
        // comparison, so that drawing does not get into the screens being judged.
        for (const std::string& screen : screens_of(collected_while(c.first_page)))
            shown.push_back(which_screen(screen));
        EXPECT_EQ(shown, c.screens);
        // Also what the next case depends on: a key left over here would answer its first page.
        EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 0) << "each answer takes one key, the others are ignored";
    }
}

TEST_F(InstructionPages, AKeyTypedAfterTheLastAnswerIsLeftForTheMachine)
{
    // N leaves the first page and the machine is drawn; the Y behind it must stay in the receive
    // queue, so one byte is still waiting afterwards.
    press("NY");
    collected_while(machine::SHOW_INSTRUCTIONS);
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 1);
}

TEST_F(InstructionPages, AnEndedSessionEndsTheProgramWithExitCodeOne)
{
    door_info.session_ended = true;
    // Each page runs in a child process of its own, so the exit of one does not keep the next from
    // being tried, and the flag set above holds for all three.
    for (const PageCase& page : PAGES)
        expect_session_end(page.show_page);
}

// The key wait of the last page ends with the session, and the machine screen that follows
// ends the program.
TEST_F(InstructionPages, TimeRunningOutOnTheLastPageEndsTheProgram)
{
    // Replaces the fixture's 2000 minutes by a single one that starts now. No key is typed, so the
    // page keeps waiting, and its waits move the stopped clock past the minute without real time
    // going by.
    door_info.open_time = door::NOW_TEXT();
    door_info.minutes_granted = 1;
    expect_session_end(machine::SHOW_TOURNAMENT_RULES);
}

} // namespace
