// The machine screen as the caller sees it: the whole cabinet in both forms, character by
// character and colour by colour, the stream that draws it, the local copy, the three panels,
// the lit and unlit buttons, and the end of the session before any of them.
#include "machine/machine_screen.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "caller_screen.h"
#include "door/door_info.h"
#include "drivers/local_screen.h"
#include "machine/play_machine.h"
#include "platform/cp437.h"
#include "support/caller_terminal.h"
#include "support/scratch_directory.h"

namespace {

using namespace platform::literals;
using machine_tests::CallerScreen;
using test_support::CellColour;
using test_support::colour_from_sgr;

// The cabinet fills rows 1 to 23, which is 23 * 80 = 1,840 cells. Rows 24 and 25 stay blank, and
// the smaller drawings park the cursor on row 24.
constexpr int MACHINE_ROWS = 23;

// clang-format off
constexpr std::array<platform::Cp437Text<80>, MACHINE_ROWS> EXPECTED_MACHINE = {
    "╔══════════════════════════════════════════════════════════════════════════════╗"_cp437,
    "║   ┌─────────────┬─────────────┬─────────────┬─────────────┬─────────────┐    ║"_cp437,
    "║   │ ┌─────────┐ │ ┌─────────┐ │ ┌─────────┐ │ ┌─────────┐ │ ┌─────────┐ │    ║"_cp437,
    "║   │ │         │ │ │         │ │ │         │ │ │         │ │ │         │ │    ║"_cp437,
    "║   │ │ VORLANE │ │ │ VORLANE │ │ │ VORLANE │ │ │ VORLANE │ │ │ VORLANE │ │    ║"_cp437,
    "║   │ │         │ │ │         │ │ │         │ │ │         │ │ │         │ │    ║"_cp437,
    "║   │ │  POKER  │ │ │  POKER  │ │ │  POKER  │ │ │  POKER  │ │ │  POKER  │ │    ║"_cp437,
    "║   │ │         │ │ │         │ │ │         │ │ │         │ │ │         │ │    ║"_cp437,
    "║   │ └─────────┘ │ └─────────┘ │ └─────────┘ │ └─────────┘ │ └─────────┘ │    ║"_cp437,
    "║   └─────────────┴─────────────┴─────────────┴─────────────┴─────────────┘    ║"_cp437,
    "║                                                                              ║"_cp437,
    "║     ╔═════════╗   ╔═════════╗   ╔═════════╗   ╔═════════╗   ╔═════════╗      ║"_cp437,
    "║     │ H O L D │   │ H O L D │   │ H O L D │   │ H O L D │   │ H O L D │      ║"_cp437,
    "║     │   {1}   │   │   {2}   │   │   {3}   │   │   {4}   │   │   {5}   │      ║"_cp437,
    "║     ╚═════════╝   ╚═════════╝   ╚═════════╝   ╚═════════╝   ╚═════════╝      ║"_cp437,
    "║                  COINS/CREDITS                              ╔═════════╗      ║"_cp437,
    "║     ┌─BANKROLL─┐  ┌DEPOSITED┐   ┌─CREDITS─┐     VORLANE     │ D E A L │      ║"_cp437,
    "║     │$         │  │         │   │         │   $1 POKER $1   │   {D}   │      ║"_cp437,
    "║     └──────────┘  └─────────┘   └─────────┘                 ╚═════════╝      ║"_cp437,
    "║                                                                              ║"_cp437,
    "║                                                                              ║"_cp437,
    "║                                                                              ║"_cp437,
    "╚══════════════════════════════════════════════════════════════════════════════╝"_cp437,
};
// clang-format on

// The region of a cell by the cabinet's table of regions; a later rule lies on top of an
// earlier one. G cabinet, F bottom of the frame, T card tray, W card window, B card back text,
// H HOLD button, N its digit, P panels, S the "$" and the sign, D DEAL button, K its D.
char region_at(int row, int column)
{
    // Every cell gets a base region first, and the rules below overwrite it. Their order matters:
    // moving a wide rule after a narrow one would hide the narrow one.
    char region = row <= 20 ? 'G' : 'F';
    if (row >= 2 && row <= 10 && column >= 5 && column <= 75)
        region = 'T';
    for (int window = 1; window <= 5; ++window) {
        // The windows stand 14 columns apart, with left edges at 7, 21, 35, 49 and 63, and each is
        // eleven columns wide.
        const int left = 7 + 14 * (window - 1);
        const int right = left + 10;
        // A column between two windows belongs to neither and keeps the region it already has.
        if (column < left || column > right)
            continue;
        // The text region covers the nine cells between the borders on rows 5 and 7, blanks
        // included; the borders themselves stay with the window.
        if (row >= 3 && row <= 9)
            region = (row == 5 || row == 7) && column >= left + 1 && column <= right - 1 ? 'B' : 'W';
        // A HOLD button has the same columns as the window above it, and its digit is in the
        // middle: column 7 + 5 = 12 for the first button.
        if (row >= 12 && row <= 15)
            region = row == 14 && column == left + 5 ? 'N' : 'H';
    }
    // The panel strip starts at column 18 on row 16, where only the COINS/CREDITS heading stands,
    // and at column 7 on the three rows of boxes.
    if ((row == 16 && column >= 18 && column <= 62)
        || (row >= 17 && row <= 19 && column >= 7 && column <= 62))
        region = 'P';
    // The "$" and the two lines of the sign lie inside the panel strip, so this rule has to follow
    // that one.
    if ((row == 18 && column == 8) || (row == 17 && column >= 51 && column <= 57)
        || (row == 18 && column >= 49 && column <= 59))
        region = 'S';
    // The DEAL button has the columns of the fifth window and starts on row 16, just below the
    // last HOLD button. Its letter is at 63 + 5 = 68.
    if (row >= 16 && row <= 19 && column >= 63 && column <= 73)
        region = row == 18 && column == 68 ? 'K' : 'D';
    return region;
}

// In the plain form most regions are grey on black ('.'); the windows stay white, the back
// texts turn black on white, and the digits, the D, the "$" and the sign are bright ('!').
char plain_region(char region)
{
    // Several regions fold into one letter here, so the plain map can tell only four colours
    // apart.
    switch (region) {
    case 'W':
    case 'B':
        return region;
    case 'N':
    case 'S':
    case 'K':
        return '!';
    default:
        return '.';
    }
}

std::string expected_colour_map(bool colour_form)
{
    // Rows are joined by line ends with none after the last, the same layout as the terminal's
    // colour map, so the two can be compared as strings.
    std::string map;
    for (int row = 1; row <= MACHINE_ROWS; ++row) {
        if (row > 1)
            map += '\n';
        for (int column = 1; column <= 80; ++column)
            map += colour_form ? region_at(row, column) : plain_region(region_at(row, column));
    }
    return map;
}

std::string terminal_colour_map(const test_support::CallerTerminal& terminal, bool colour_form)
{
    // No two colours in this table are equal, so a letter names exactly one region. A colour
    // outside the table shows as '?', which no expected map contains.
    if (colour_form) {
        return terminal.colour_map(1, 1, MACHINE_ROWS, 80,
            {
                { 'G', colour_from_sgr("1;32;42") },
                { 'F', colour_from_sgr("1;32;40") },
                { 'T', colour_from_sgr("0;36;40") },
                { 'W', colour_from_sgr("1;37;47") },
                { 'B', colour_from_sgr("1;36;47") },
                { 'H', colour_from_sgr("1;37;44") },
                { 'N', colour_from_sgr("1;36;44") },
                { 'P', colour_from_sgr("0;30;42") },
                { 'S', colour_from_sgr("1;37;42") },
                { 'D', colour_from_sgr("1;37;41") },
                { 'K', colour_from_sgr("1;36;41") },
            },
            '?');
    }
    // The plain table has its own letters because the HOLD and DEAL buttons, the tray and the
    // cabinet now share one colour.
    return terminal.colour_map(1, 1, MACHINE_ROWS, 80,
        {
            { '.', colour_from_sgr("0;37;40") },
            { 'W', colour_from_sgr("1;37;47") },
            { 'B', colour_from_sgr("0;30;47") },
            { '!', colour_from_sgr("1;37;40") },
        },
        '?');
}

// The PC attribute the local screen gives each region: foreground in the low four bits (bold
// adds 8), background in the next three.
std::uint8_t local_attribute(char region, bool colour_form)
{
    // The plain regions are folded first, so four attributes cover all eleven regions.
    if (!colour_form) {
        switch (plain_region(region)) {
        case 'W':
            return 0x7F;
        case 'B':
            return 0x70;
        case '!':
            return 0x0F;
        default:
            return 0x07;
        }
    }
    // The PC numbers its colours differently from the ANSI sequences: red is 4 and not 1, cyan 3
    // and not 6. Bright cyan on red, "1;36;41", is therefore foreground 3 + 8 = 0x0B on background
    // 4, or 0x4B.
    switch (region) {
    case 'G':
        return 0x2A;
    case 'F':
        return 0x0A;
    case 'T':
        return 0x03;
    case 'W':
        return 0x7F;
    case 'B':
        return 0x7B;
    case 'H':
        return 0x1F;
    case 'N':
        return 0x1B;
    case 'P':
        return 0x20;
    case 'S':
        return 0x2F;
    case 'D':
        return 0x4F;
    case 'K':
        return 0x4B;
    default:
        // region_at returns only the letters listed above, so this value is not reached from the
        // maps below.
        return 0;
    }
}

std::string local_row(int row)
{
    std::string text;
    // The local frame counts from 0, so the screen's row 1 is frame row 0, and the column runs
    // from 0 to 79 without a shift.
    for (int column = 0; column < 80; ++column)
        text += static_cast<char>(drivers::local_screen().frame().at(row - 1, column).character);
    return text;
}

// The local attributes of rows 1 to 23 as region letters, '?' where none fits.
std::string local_colour_map(bool colour_form)
{
    std::string map;
    for (int row = 1; row <= MACHINE_ROWS; ++row) {
        if (row > 1)
            map += '\n';
        for (int column = 1; column <= 80; ++column) {
            // Row and column are one-based here because region_at expects them so; both are
            // shifted for the frame.
            const std::uint8_t attribute = drivers::local_screen().frame().at(row - 1, column - 1).attribute;
            const char region = region_at(row, column);
            const char shown = colour_form ? region : plain_region(region);
            // A matching cell shows the expected letter itself, so a fully correct screen gives
            // the same string as expected_colour_map, and a '?' marks the position of a wrong
            // cell.
            map += attribute == local_attribute(region, colour_form) ? shown : '?';
        }
    }
    return map;
}

class MachineScreen : public CallerScreen {
protected:
    std::string draw_machine(bool colour_form)
    {
        // The form is read from the door's state when the machine is drawn, so it has to be set
        // before the call.
        door::door_info.colour = colour_form ? 1 : 0;
        return draw(machine::DRAW_MACHINE);
    }
};

// ---- The whole machine ----

TEST_F(MachineScreen, BothFormsShowTheCabinetRowByRow)
{
    for (bool colour_form : { true, false }) {
        SCOPED_TRACE(colour_form ? "colour form" : "plain form");
        // Leftover text is put on row 5 before each pass, so the test fails if the drawing does
        // not replace what was on the screen.
        terminal.feed("\x1b[0m\x1b[5;5Hleft over from an earlier screen");
        draw_machine(colour_form);
        for (int row = 1; row <= MACHINE_ROWS; ++row)
            EXPECT_EQ(terminal.cp437_row(row), EXPECTED_MACHINE[row - 1].view()) << "row " << row;
        // The clear must reach the two rows below the cabinet as well, although nothing is drawn
        // there.
        EXPECT_EQ(terminal.row_text(24), std::string(80, ' '));
        EXPECT_EQ(terminal.row_text(25), std::string(80, ' '));
    }
}

TEST_F(MachineScreen, ColourFormPaintsEveryRegion)
{
    draw_machine(true);
    EXPECT_EQ(terminal_colour_map(terminal, true), expected_colour_map(true));
}

TEST_F(MachineScreen, PlainFormIsGreyOnBlackWithWhiteWindowsAndBrightHighlights)
{
    draw_machine(false);
    EXPECT_EQ(terminal_colour_map(terminal, false), expected_colour_map(false));
}

// One clear, then only colour sequences and the 1,840 characters: no line end, no cursor move,
// and a colour sequence only where the colour on the screen changes.
TEST_F(MachineScreen, StreamIsOneRunOfCharactersWithColoursOnlyWhereTheyChange)
{
    for (bool colour_form : { true, false }) {
        SCOPED_TRACE(colour_form ? "colour form" : "plain form");
        // Each form gets a terminal of its own, so the colours compared below come from this
        // stream alone.
        test_support::CallerTerminal fresh;
        door::door_info.colour = colour_form ? 1 : 0;
        // The bytes are captured without going through draw(), so the fixture's terminal does not
        // see them.
        const std::string stream = machine_tests::SentToCaller::during(machine::DRAW_MACHINE);
        fresh.feed(stream);

        constexpr std::string_view clear = "\x1b[2J";
        constexpr std::string_view ending = "\x1b[0;40m";
        ASSERT_EQ(stream.substr(0, clear.size()), clear);
        // The length is checked before the subtraction on the next line; a shorter stream would
        // make the unsigned difference wrap round to a huge offset.
        ASSERT_GE(stream.size(), clear.size() + ending.size());
        EXPECT_EQ(stream.substr(stream.size() - ending.size()), ending);

        int cells = 0;
        // A change recorded as 80 stands in front of the first cell of row 2, because cells count
        // from 0.
        std::vector<int> coloured_cells; // cells that a colour sequence stands in front of
        // The position moves inside the loop, since a character takes one byte and a colour
        // sequence several.
        for (std::size_t at = clear.size(); at < stream.size();) {
            if (stream[at] != '\x1b') {
                EXPECT_NE(stream[at], '\r') << "at byte " << at;
                EXPECT_NE(stream[at], '\n') << "at byte " << at;
                // The stream is in CP437, so every byte outside a sequence is one character and
                // fills one cell.
                ++cells;
                ++at;
                continue;
            }
            ASSERT_LT(at + 1, stream.size());
            ASSERT_EQ(stream[at + 1], '[') << "at byte " << at;
            std::size_t final_byte = at + 2;
            // A control sequence ends at its first byte from 0x40 to 0x7E. Digits and ';' lie
            // below that range, so "1;32;42m" ends at 'm', while a cursor move would end at 'H'
            // and fail the check.
            while (final_byte < stream.size() && (stream[final_byte] < 0x40 || stream[final_byte] > 0x7E))
                ++final_byte;
            ASSERT_LT(final_byte, stream.size());
            EXPECT_EQ(stream[final_byte], 'm') << "not a colour: " << stream.substr(at + 1, final_byte - at);
            // Two sequences in a row stand in front of the same cell and are recorded once, so
            // only their combined effect is judged.
            if (coloured_cells.empty() || coloured_cells.back() != cells)
                coloured_cells.push_back(cells);
            at = final_byte + 1;
        }
        EXPECT_EQ(cells, MACHINE_ROWS * 80);
        ASSERT_FALSE(coloured_cells.empty());
        // A colour must come before the first character, so the cabinet does not depend on the
        // colour that was set before it.
        EXPECT_EQ(coloured_cells.front(), 0);
        EXPECT_EQ(coloured_cells.back(), MACHINE_ROWS * 80) << "the closing colour";
        for (int cell : coloured_cells) {
            // The first cell has no cell before it and the closing colour has none after it, so
            // neither can be compared.
            if (cell == 0 || cell == MACHINE_ROWS * 80)
                continue;
            // Cell 80 is row 2, column 1, and the cell before it, 79, is row 1, column 80, so the
            // comparison runs across row ends just as the stream does.
            const int row = cell / 80 + 1;
            const int column = cell % 80 + 1;
            const int previous_row = (cell - 1) / 80 + 1;
            const int previous_column = (cell - 1) % 80 + 1;
            EXPECT_NE(fresh.colour_at(row, column), fresh.colour_at(previous_row, previous_column))
                << "a colour sequence that changes nothing before row " << row << " column " << column;
        }
        // The whole machine leaves the cursor on its last cell, unlike the panels and buttons,
        // which move it to row 24.
        EXPECT_EQ(fresh.cursor(), std::pair(MACHINE_ROWS, 80));
    }
}

TEST_F(MachineScreen, LocalScreenShowsTheSameCabinet)
{
    for (bool colour_form : { true, false }) {
        SCOPED_TRACE(colour_form ? "colour form" : "plain form");
        // One drawing feeds both screens; this test reads what the local one kept instead of the
        // bytes sent to the caller.
        draw_machine(colour_form);
        for (int row = 1; row <= MACHINE_ROWS; ++row)
            EXPECT_EQ(local_row(row), EXPECTED_MACHINE[row - 1].view()) << "row " << row;
        EXPECT_EQ(local_colour_map(colour_form), expected_colour_map(colour_form));
    }
}

// ---- Panels ----

struct SentCase {
    const char* what;
    // Written to the door's colour setting before the drawing: 1 for the colour form, 0 for the
    // plain one.
    std::uint16_t colour;
    std::function<void()> drawing;
    // The complete output in order, so an extra or repeated sequence fails as surely as a wrong
    // one.
    std::string_view sent;
};

// Every operation but the whole machine sends exactly these bytes and leaves the cursor at
// row 24, column 80.
TEST_F(MachineScreen, PanelsAndButtonsSendTheirFieldAndParkTheCursor)
{
    // The bankroll and credits fields are blanked over eight cells before the number is written,
    // while the deposited count overwrites a single digit. The 50 is the starting bankroll that
    // the set-up restores. HOLD words start at 9 + 14 * (button - 1), so button 3 is at column 37.
    const SentCase cases[] = {
        { "bankroll", 1, machine::DRAW_BANKROLL,
            "\x1b[18;9H\x1b[1;37;42m        \x1b[18;9H50\x1b[40m\x1b[24;80H" },
        { "bankroll", 0, machine::DRAW_BANKROLL,
            "\x1b[18;9H\x1b[1;37;40m        \x1b[18;9H50\x1b[40m\x1b[24;80H" },
        { "deposited", 1, [] { machine::DRAW_DEPOSITED(3); },
            "\x1b[18;26H\x1b[1;37;42m3\x1b[40m\x1b[24;80H" },
        { "deposited", 0, [] { machine::DRAW_DEPOSITED(0); },
            "\x1b[18;26H\x1b[1;37;40m0\x1b[40m\x1b[24;80H" },
        { "credits", 1, [] { machine::DRAW_CREDITS(1234); },
            "\x1b[1;37;42m\x1b[18;37H        \x1b[18;39H1234\x1b[40m\x1b[24;80H" },
        { "credits", 0, [] { machine::DRAW_CREDITS(0); },
            "\x1b[1;37;40m\x1b[18;37H        \x1b[18;40H0\x1b[40m\x1b[24;80H" },
        { "deal lit", 1, [] { machine::DRAW_DEAL_BUTTON(1); },
            "\x1b[1;5;33;41m\x1b[17;65HD E A L\x1b[0;40m\x1b[24;80H" },
        { "deal lit", 0, [] { machine::DRAW_DEAL_BUTTON(1); },
            "\x1b[1;5;37;40m\x1b[17;65HD E A L\x1b[0;40m\x1b[24;80H" },
        { "deal unlit", 1, [] { machine::DRAW_DEAL_BUTTON(0); },
            "\x1b[1;37;41m\x1b[17;65HD E A L\x1b[0;40m\x1b[24;80H" },
        { "deal unlit", 0, [] { machine::DRAW_DEAL_BUTTON(0); },
            "\x1b[0;37;40m\x1b[17;65HD E A L\x1b[0;40m\x1b[24;80H" },
        { "hold 1 lit", 1, [] { machine::DRAW_HOLD_BUTTON(1, 1); },
            "\x1b[1;5;33;44m\x1b[13;9HH O L D\x1b[0;40m\x1b[24;80H" },
        { "hold 3 lit", 0, [] { machine::DRAW_HOLD_BUTTON(1, 3); },
            "\x1b[1;5;37;40m\x1b[13;37HH O L D\x1b[0;40m\x1b[24;80H" },
        { "hold 5 unlit", 1, [] { machine::DRAW_HOLD_BUTTON(0, 5); },
            "\x1b[1;37;44m\x1b[13;65HH O L D\x1b[0;40m\x1b[24;80H" },
        { "hold 2 unlit", 0, [] { machine::DRAW_HOLD_BUTTON(0, 2); },
            "\x1b[0;37;40m\x1b[13;23HH O L D\x1b[0;40m\x1b[24;80H" },
    };
    for (const SentCase& test : cases) {
        SCOPED_TRACE(std::string(test.what) + (test.colour != 0 ? ", colour form" : ", plain form"));
        door::door_info.colour = test.colour;
        // The cursor is sent to the top left corner first; otherwise the position left by the
        // previous case could satisfy the check below.
        terminal.feed("\x1b[1;1H");
        EXPECT_EQ(draw(test.drawing), test.sent);
        EXPECT_EQ(terminal.cursor(), std::pair(24, 80));
    }
}

struct CreditsCase {
    std::int32_t credits;
    // The column of the first digit. It moves one to the left for each two further digits: up to
    // 99 at 40, up to 9,999 at 39, up to 999,999 at 38, and larger values at 37.
    int column;
};

// Written over the widest value the field holds, so the blanking shows too.
TEST_F(MachineScreen, CreditsStandByTheirSizeInABlankedField)
{
    // The cases stand on both sides of each step, such as 99 and 100, where a wrong comparison
    // would show.
    const CreditsCase cases[] = {
        { 0, 40 },
        { 99, 40 },
        { 100, 39 },
        { 9'999, 39 },
        { 10'000, 38 },
        { 999'999, 38 },
        { 1'000'000, 37 },
        { 99'000'000, 37 },
    };
    for (bool colour_form : { true, false }) {
        draw_machine(colour_form);
        const CellColour field_colour = colour_from_sgr(colour_form ? "1;37;42" : "1;37;40");
        for (const CreditsCase& test : cases) {
            SCOPED_TRACE(std::to_string(test.credits) + (colour_form ? ", colour form" : ", plain form"));
            // Eight digits fill columns 37 to 44 completely, so any digit the next drawing fails
            // to blank stays visible.
            draw([] { machine::DRAW_CREDITS(99'000'000); });
            draw([&] { machine::DRAW_CREDITS(test.credits); });
            // For 100 credits at column 39 this gives two blanks and the number, and the resize
            // below adds three blanks to make eight.
            std::string field
                = std::string(static_cast<std::size_t>(test.column - 37), ' ') + std::to_string(test.credits);
            field.resize(8, ' ');
            const std::string row = terminal.cp437_row(18);
            // Offsets are one less than columns: the field starts at column 37, and its borders,
            // byte 0xB3 in CP437, stand at columns 35 and 45.
            EXPECT_EQ(row.substr(36, 8), field);
            EXPECT_EQ(row.substr(34, 1), "\xB3");
            EXPECT_EQ(row.substr(44, 1), "\xB3");
            // The blanked cells must carry the field's colour too, not just those under the
            // digits.
            for (int column = 37; column <= 44; ++column)
                EXPECT_EQ(terminal.colour_at(18, column), field_colour) << "column " << column;
        }
    }
}

TEST_F(MachineScreen, BankrollIsWrittenAfterTheDollarSignOverABlankedField)
{
    draw_machine(true);
    // The drawing takes no argument and reads this shared value, which the fixture's TearDown puts
    // back to the starting amount.
    machine::session_bankroll = 99'000'000;
    draw(machine::DRAW_BANKROLL);
    // The twelve bytes from column 7 are the border, the "$", eight digit cells, one blank that is
    // never written and the other border.
    EXPECT_EQ(terminal.cp437_row(18).substr(6, 12), "\xB3$99000000 \xB3");
    machine::session_bankroll = 7;
    draw(machine::DRAW_BANKROLL);
    // The seven digits left over from the larger amount must be gone.
    EXPECT_EQ(terminal.cp437_row(18).substr(6, 12), "\xB3$7        \xB3");
    for (int column = 9; column <= 16; ++column)
        EXPECT_EQ(terminal.colour_at(18, column), colour_from_sgr("1;37;42")) << "column " << column;
    // The dollar sign keeps the sign's colour the machine gave it.
    EXPECT_EQ(terminal.colour_at(18, 8), colour_from_sgr("1;37;42"));
}

TEST_F(MachineScreen, DepositedCountSitsInTheMiddleOfItsBox)
{
    draw_machine(false);
    // The count is one digit from 0 to 5, so each drawing replaces the one before it without any
    // blanking.
    for (int count = 0; count <= 5; ++count) {
        draw([&] { machine::DRAW_DEPOSITED(count); });
        // The box runs from column 21 to 31, and four blanks on either side put the digit at
        // column 26.
        EXPECT_EQ(terminal.cp437_row(18).substr(20, 11), "\xB3    " + std::to_string(count) + "    \xB3");
        EXPECT_EQ(terminal.colour_at(18, 26), colour_from_sgr("1;37;40"));
    }
}

// ---- Buttons ----

struct ButtonCase {
    const char* what;
    bool colour_form;
    // Called with 1 to light the button and with 0 to put it out.
    std::function<void(int lit)> drawing;
    int row;
    // Where the seven cells of "D E A L" or "H O L D" begin; the blanks between the letters are
    // lit as well.
    int first_column;
    const char* lit_sgr;
};

// Lighting a button changes the colour of its words and nothing else; unlit, the machine
// looks exactly as it was drawn.
TEST_F(MachineScreen, ButtonsLightOnlyTheirWordsAndGoBackToTheMachinesColours)
{
    std::vector<ButtonCase> cases;
    for (bool colour_form : { true, false }) {
        cases.push_back({ "deal", colour_form, [](int lit) { machine::DRAW_DEAL_BUTTON(lit); }, 17, 65,
            colour_form ? "1;5;33;41" : "1;5;37;40" });
        for (int button = 1; button <= 5; ++button) {
            // The button number is captured by value, because the stored function runs after this
            // loop has ended. Button 5 starts at 9 + 14 * 4 = 65, the same column as DEAL.
            cases.push_back(
                { "hold", colour_form, [button](int held) { machine::DRAW_HOLD_BUTTON(held, button); }, 13,
                    9 + 14 * (button - 1), colour_form ? "1;5;33;44" : "1;5;37;40" });
        }
    }
    for (const ButtonCase& test : cases) {
        SCOPED_TRACE(std::string(test.what) + " at column " + std::to_string(test.first_column)
            + (test.colour_form ? ", colour form" : ", plain form"));
        // Each case starts from a newly drawn machine, whose text and colours are then kept as the
        // reference for the lit and the unlit state.
        draw_machine(test.colour_form);
        const std::string text_before = terminal.screen_text();
        const std::vector<CellColour> colours_before = colours();

        draw([&] { test.drawing(1); });
        EXPECT_EQ(terminal.screen_text(), text_before);
        const std::vector<CellColour> colours_lit = colours();
        // The cells are listed row by row from the top left, so cell 1344 is row 1344 / 80 + 1 =
        // 17 and column 1344 % 80 + 1 = 65, the first cell of DEAL.
        for (std::size_t cell = 0; cell < colours_lit.size(); ++cell) {
            const int row = static_cast<int>(cell) / 80 + 1;
            const int column = static_cast<int>(cell) % 80 + 1;
            const bool in_words
                = row == test.row && column >= test.first_column && column < test.first_column + 7;
            // Outside the words a cell must equal its own earlier colour, so a stray change
            // anywhere on the screen is caught.
            const CellColour expected = in_words ? colour_from_sgr(test.lit_sgr) : colours_before[cell];
            EXPECT_EQ(colours_lit[cell], expected) << "row " << row << " column " << column;
        }
        // Blinking is also checked directly on the first cell of the words, without relying on the
        // colour built from the sequence.
        EXPECT_TRUE(colours_lit[static_cast<std::size_t>((test.row - 1) * 80 + test.first_column - 1)].blink);

        draw([&] { test.drawing(0); });
        EXPECT_EQ(terminal.screen_text(), text_before);
        // The whole screen is compared, so putting a button out must restore the exact colours the
        // machine drew, blinking included.
        EXPECT_EQ(colours(), colours_before);
    }
}

// ---- The end of the session ----

struct Operation {
    const char* name;
    // Takes no arguments, so drawings that need a value are wrapped in lambdas with one filled in.
    std::function<void()> run;
};

using MachineScreenDeathTest = MachineScreen;

TEST_F(MachineScreenDeathTest, EveryOperationEndsTheSessionOnceItHasEnded)
{
    const Operation operations[] = {
        { "DRAW_MACHINE", machine::DRAW_MACHINE },
        { "DRAW_BANKROLL", machine::DRAW_BANKROLL },
        { "DRAW_DEPOSITED", [] { machine::DRAW_DEPOSITED(1); } },
        { "DRAW_CREDITS", [] { machine::DRAW_CREDITS(10); } },
        { "DRAW_DEAL_BUTTON", [] { machine::DRAW_DEAL_BUTTON(1); } },
        { "DRAW_HOLD_BUTTON", [] { machine::DRAW_HOLD_BUTTON(1, 2); } },
    };
    test_support::ScratchDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // Each operation runs in a child process, where alone the session is marked as ended and
        // the working directory changed. Exit code 1 is the ended session, 3 a failed directory
        // change, and 0 an operation that returned to the caller.
        EXPECT_EXIT(
            {
                if (chdir(directory.path().c_str()) != 0)
                    std::_Exit(3);
                door::door_info.session_ended = true;
                operation.run();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "");
    }
}

} // namespace
