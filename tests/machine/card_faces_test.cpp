// Card faces as the caller sees them over the machine's card backs: the face's rows and
// colour, its place in each window, every rank and suit, and the end of the session.
#include "machine/card_faces.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include <gtest/gtest.h>

#include "caller_screen.h"
#include "door/door_info.h"
#include "machine/machine_screen.h"
#include "platform/cp437.h"
#include "support/caller_terminal.h"
#include "support/scratch_directory.h"

namespace {

using namespace platform::literals;
using test_support::CellColour;
using test_support::colour_from_sgr;

// Terminal rows and columns count from 1. A face fills rows 3 to 9 (3 + 7 - 1) and eleven columns,
// which makes the 77 cells the colour checks look at.
constexpr int FACE_TOP_ROW = 3;
constexpr int FACE_ROWS = 7;
constexpr int FACE_WIDTH = 11;

// clang-format off
constexpr std::array<platform::Cp437Text<FACE_WIDTH>, FACE_ROWS> ACE_OF_SPADES = {
    "┌─────────┐"_cp437,
    "│ A       │"_cp437,
    "│         │"_cp437,
    "│  SPADES │"_cp437,
    "│         │"_cp437,
    "│       A │"_cp437,
    "└─────────┘"_cp437,
};
// The expected content of a window that no card was drawn in, used to show that a drawing stays
// inside its own window.
constexpr std::array<platform::Cp437Text<FACE_WIDTH>, FACE_ROWS> CARD_BACK = {
    "┌─────────┐"_cp437,
    "│         │"_cp437,
    "│ VORLANE │"_cp437,
    "│         │"_cp437,
    "│  POKER  │"_cp437,
    "│         │"_cp437,
    "└─────────┘"_cp437,
};
// clang-format on

class CardFaces : public machine_tests::CallerScreen {
protected:
    void SetUp() override
    {
        // The base set-up must come first: it resets the door state and picks the colour form and
        // ANSI, which the machine is then drawn with.
        CallerScreen::SetUp();
        draw(machine::DRAW_MACHINE);
    }

    std::string face_row(int row, int first_column) const
    {
        // A row holds one byte for each cell, so the one-based column 7 is offset 6, and eleven
        // bytes are eleven cells.
        return terminal.cp437_row(row).substr(static_cast<std::size_t>(first_column - 1), FACE_WIDTH);
    }
    // The colours of the face's 77 cells, as a map of 'C' (the wanted colour) and '.'.
    std::string face_colours(int first_column, const CellColour& wanted) const
    {
        // Both corners are inclusive: a face at column 7 covers columns 7 to 17. A cell in another
        // colour becomes '.' and breaks the comparison.
        return terminal.colour_map(FACE_TOP_ROW, first_column, FACE_TOP_ROW + FACE_ROWS - 1,
            first_column + FACE_WIDTH - 1, { { 'C', wanted } }, '.');
    }
    static std::string all_cells(char letter)
    {
        // Rows are joined by line ends with none after the last, to match the layout of the map
        // this is compared with.
        std::string map;
        for (int row = 0; row < FACE_ROWS; ++row)
            map += (row > 0 ? "\n" : "") + std::string(FACE_WIDTH, letter);
        return map;
    }
};

TEST_F(CardFaces, AceOfSpadesInTheFirstWindowIsBlackOnWhite)
{
    // The tray's colour is sampled before the card is drawn, so the later checks compare against
    // the untouched machine.
    const CellColour tray = terminal.colour_at(5, 6);
    draw([] { machine::DRAW_CARD(0, 1); });
    for (int row = 0; row < FACE_ROWS; ++row)
        EXPECT_EQ(face_row(FACE_TOP_ROW + row, 7), ACE_OF_SPADES[row].view()) << "row " << FACE_TOP_ROW + row;
    EXPECT_EQ(face_colours(7, colour_from_sgr("0;30;47")), all_cells('C'));
    // The tray on either side and the next window's back are left alone.
    for (int row = FACE_TOP_ROW; row < FACE_TOP_ROW + FACE_ROWS; ++row) {
        // The face ends at column 17, so 6 and 18 are the cells just outside it, and 21 is where
        // the second window's back begins.
        EXPECT_EQ(terminal.colour_at(row, 6), tray) << "row " << row;
        EXPECT_EQ(terminal.colour_at(row, 18), tray) << "row " << row;
        EXPECT_EQ(face_row(row, 21), CARD_BACK[row - FACE_TOP_ROW].view()) << "row " << row;
    }
    EXPECT_EQ(terminal.cursor(), std::pair(24, 80));
}

TEST_F(CardFaces, RedSuitsAreRedOnlyInTheColourForm)
{
    // The plain pass draws over the red face left by the first pass, so a cell it failed to
    // repaint would still be red.
    for (std::uint16_t colour : { 1, 0 }) {
        SCOPED_TRACE(colour != 0 ? "colour form" : "plain form");
        door::door_info.colour = colour;
        const std::string sent = draw([] { machine::DRAW_CARD(51, 5); });
        // Either sequence is ten bytes long, and it has to be the very first thing sent.
        EXPECT_EQ(sent.substr(0, 10), colour != 0 ? "\x1b[0;31;47m" : "\x1b[0;30;47m");
        EXPECT_EQ(face_row(4, 63).substr(1, 9), " 2       ");
        EXPECT_EQ(face_row(6, 63).substr(1, 9), "  HEARTS ");
        EXPECT_EQ(face_row(8, 63).substr(1, 9), "       2 ");
        EXPECT_EQ(face_colours(63, colour_from_sgr(colour != 0 ? "0;31;47" : "0;30;47")), all_cells('C'));
    }
}

TEST_F(CardFaces, ATenTakesTwoColumnsInBothCorners)
{
    draw([] { machine::DRAW_CARD(18, 3); }); // ten of diamonds
    EXPECT_EQ(face_row(4, 35), "│ 10      │"_cp437.view());
    EXPECT_EQ(face_row(8, 35), "│      10 │"_cp437.view());
    EXPECT_EQ(face_row(6, 35), "│ DIAMONDS│"_cp437.view());
}

struct WindowCase {
    int window;
    int first_column;
};

TEST_F(CardFaces, EachWindowHasItsColumn)
{
    const WindowCase cases[] = { { 1, 7 }, { 2, 21 }, { 3, 35 }, { 4, 49 }, { 5, 63 } };
    for (const WindowCase& test : cases) {
        SCOPED_TRACE("window " + std::to_string(test.window));
        // A fresh machine covers the ace of the previous round, so just one window may show a
        // face.
        draw(machine::DRAW_MACHINE);
        draw([&] { machine::DRAW_CARD(0, test.window); });
        for (const WindowCase& other : cases) {
            for (int row = 0; row < FACE_ROWS; ++row) {
                const auto& expected = other.window == test.window ? ACE_OF_SPADES[row] : CARD_BACK[row];
                EXPECT_EQ(face_row(FACE_TOP_ROW + row, other.first_column), expected.view())
                    << "window " << other.window << " row " << FACE_TOP_ROW + row;
            }
        }
        EXPECT_EQ(terminal.cursor(), std::pair(24, 80));
    }
}

// Every code's corners and suit, each face drawn over the one before it in the same window.
TEST_F(CardFaces, EveryCodeShowsItsRankAndSuit)
{
    constexpr std::array<std::string_view, 13> ranks
        = { "A", "K", "Q", "J", "10", "9", "8", "7", "6", "5", "4", "3", "2" };
    constexpr std::array<std::string_view, 4> suits = { "  SPADES ", "  CLUBS  ", " DIAMONDS", "  HEARTS " };
    for (int code = 0; code < 52; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        // Codes step through the windows, and code 5 returns to window 1 over the face of code 0.
        // Code 17 goes to window 17 % 5 + 1 = 3 at column 35, with rank 17 / 4 = 4 (ten) and suit
        // 17 % 4 = 1 (clubs).
        const int window = code % 5 + 1;
        const int column = 7 + 14 * (window - 1);
        draw([&] { machine::DRAW_CARD(code, window); });
        const std::string rank(ranks[static_cast<std::size_t>(code / 4)]);
        // Rank and padding always make eight characters, seven blanks for "A" and six for "10", so
        // a longer rank left by an earlier face must be blanked.
        const std::string padding(8 - rank.size(), ' ');
        EXPECT_EQ(face_row(4, column).substr(1, 9), " " + rank + padding);
        EXPECT_EQ(face_row(6, column).substr(1, 9), suits[static_cast<std::size_t>(code % 4)]);
        EXPECT_EQ(face_row(8, column).substr(1, 9), padding + rank + " ");
        const bool red = code % 4 >= 2;
        // Column + 5 on row 6 is the middle cell of the face.
        EXPECT_EQ(terminal.colour_at(6, column + 5), colour_from_sgr(red ? "0;31;47" : "0;30;47"));
    }
}

using CardFacesDeathTest = CardFaces;

TEST_F(CardFacesDeathTest, DrawingACardEndsTheSessionOnceItHasEnded)
{
    test_support::ScratchDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    // The statement runs in a child process, so the flag and the new working directory never reach
    // the other tests. Exit code 1 is the ended session; 3 means the directory change failed and 0
    // that the drawing returned.
    EXPECT_EXIT(
        {
            if (chdir(directory.path().c_str()) != 0)
                std::_Exit(3);
            door::door_info.session_ended = true;
            machine::DRAW_CARD(0, 1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
