// The poker machine's cabinet as the caller sees it with the cards face down: the picture of
// rows 1 to 23, the map of which colour region every cell belongs to, the regions' colours,
// and the places on it that the panels, buttons and card faces are drawn into.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "door/door_info.h"
#include "door/screen_colour.h"
#include "platform/ansi_sequences.h"
#include "platform/cp437.h"

namespace machine {

using platform::literals::operator""_cp437;

inline constexpr int MACHINE_ROWS = 23;
inline constexpr int MACHINE_COLUMNS = 80;
inline constexpr std::size_t MACHINE_CELLS = MACHINE_ROWS * MACHINE_COLUMNS;

// clang-format off
inline constexpr auto MACHINE_PICTURE =
    "╔══════════════════════════════════════════════════════════════════════════════╗"
    "║   ┌─────────────┬─────────────┬─────────────┬─────────────┬─────────────┐    ║"
    "║   │ ┌─────────┐ │ ┌─────────┐ │ ┌─────────┐ │ ┌─────────┐ │ ┌─────────┐ │    ║"
    "║   │ │         │ │ │         │ │ │         │ │ │         │ │ │         │ │    ║"
    "║   │ │ VORLANE │ │ │ VORLANE │ │ │ VORLANE │ │ │ VORLANE │ │ │ VORLANE │ │    ║"
    "║   │ │         │ │ │         │ │ │         │ │ │         │ │ │         │ │    ║"
    "║   │ │  POKER  │ │ │  POKER  │ │ │  POKER  │ │ │  POKER  │ │ │  POKER  │ │    ║"
    "║   │ │         │ │ │         │ │ │         │ │ │         │ │ │         │ │    ║"
    "║   │ └─────────┘ │ └─────────┘ │ └─────────┘ │ └─────────┘ │ └─────────┘ │    ║"
    "║   └─────────────┴─────────────┴─────────────┴─────────────┴─────────────┘    ║"
    "║                                                                              ║"
    "║     ╔═════════╗   ╔═════════╗   ╔═════════╗   ╔═════════╗   ╔═════════╗      ║"
    "║     │ H O L D │   │ H O L D │   │ H O L D │   │ H O L D │   │ H O L D │      ║"
    "║     │   {1}   │   │   {2}   │   │   {3}   │   │   {4}   │   │   {5}   │      ║"
    "║     ╚═════════╝   ╚═════════╝   ╚═════════╝   ╚═════════╝   ╚═════════╝      ║"
    "║                  COINS/CREDITS                              ╔═════════╗      ║"
    "║     ┌─BANKROLL─┐  ┌DEPOSITED┐   ┌─CREDITS─┐     VORLANE     │ D E A L │      ║"
    "║     │$         │  │         │   │         │   $1 POKER $1   │   {D}   │      ║"
    "║     └──────────┘  └─────────┘   └─────────┘                 ╚═════════╝      ║"
    "║                                                                              ║"
    "║                                                                              ║"
    "║                                                                              ║"
    "╚══════════════════════════════════════════════════════════════════════════════╝"_cp437;

// One letter per cell of the picture above, naming the cell's region in MACHINE_REGION_COLOURS.
inline constexpr std::string_view MACHINE_REGIONS =
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "ggggtttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttggggg"
    "ggggttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwttggggg"
    "ggggttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwttggggg"
    "ggggttwbbbbbbbbbwtttwbbbbbbbbbwtttwbbbbbbbbbwtttwbbbbbbbbbwtttwbbbbbbbbbwttggggg"
    "ggggttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwttggggg"
    "ggggttwbbbbbbbbbwtttwbbbbbbbbbwtttwbbbbbbbbbwtttwbbbbbbbbbwtttwbbbbbbbbbwttggggg"
    "ggggttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwttggggg"
    "ggggttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwtttwwwwwwwwwwwttggggg"
    "ggggtttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttggggg"
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggggggg"
    "gggggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggggggg"
    "gggggghhhhhnhhhhhggghhhhhnhhhhhggghhhhhnhhhhhggghhhhhnhhhhhggghhhhhnhhhhhggggggg"
    "gggggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggghhhhhhhhhhhggggggg"
    "gggggggggggggggggpppppppppppppppppppppppppppppppppppppppppppppdddddddddddggggggg"
    "ggggggppppppppppppppppppppppppppppppppppppppppppppssssssspppppdddddddddddggggggg"
    "ggggggpsppppppppppppppppppppppppppppppppppppppppssssssssssspppdddddkdddddggggggg"
    "ggggggppppppppppppppppppppppppppppppppppppppppppppppppppppppppdddddddddddggggggg"
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";
// clang-format on

static_assert(MACHINE_PICTURE.size() == MACHINE_CELLS);
static_assert(MACHINE_REGIONS.size() == MACHINE_CELLS);

// Windows and HOLD buttons are numbered 1 to 5 from the left and stand 14 columns apart; a
// window is 11 columns wide, rows 3 to 9.
inline constexpr int WINDOW_TOP_ROW = 3;
inline constexpr int WINDOW_BOTTOM_ROW = 9;
inline constexpr int WINDOW_SPACING = 14;
constexpr int window_first_column(int window)
{
    return 7 + WINDOW_SPACING * (window - 1);
}

// Where every drawing step but the whole machine leaves the cursor: off the machine, so that
// the caller's blinking cursor never sits on a card or a button.
inline constexpr int PARKED_ROW = 24;
inline constexpr int PARKED_COLUMN = 80;

using door::in_callers_form;
using door::ScreenColour;

// Several regions share one plain sequence; the machine sends a sequence only where it
// differs from the last one sent.
struct MachineRegionColour {
    char letter;
    ScreenColour colour;
};

// clang-format off
inline constexpr std::array<MachineRegionColour, 11> MACHINE_REGION_COLOURS = [] {
    using namespace platform::ansi;
    constexpr std::string_view grey_on_black = sgr<RESET, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>;
    return std::array<MachineRegionColour, 11> { {
        // cabinet: frame and green background
        { 'g', { sgr<BOLD, foreground(COLOUR_GREEN), background(COLOUR_GREEN)>, grey_on_black } },
        // bottom of the frame, menu and message lines
        { 'f', { joined<sgr<background(COLOUR_BLACK)>, sgr<BOLD, foreground(COLOUR_GREEN)>>, grey_on_black } },
        // card tray
        { 't', { sgr<RESET, foreground(COLOUR_CYAN), background(COLOUR_BLACK)>, grey_on_black } },
        // card window frames and blank rows
        { 'w', { sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_LIGHT_GREY)>,
                 sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_LIGHT_GREY)> } },
        // card back texts
        { 'b', { sgr<BOLD, foreground(COLOUR_CYAN), background(COLOUR_LIGHT_GREY)>,
                 sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)> } },
        // HOLD buttons
        { 'h', { sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLUE)>, grey_on_black } },
        // a HOLD button's digit
        { 'n', { sgr<BOLD, foreground(COLOUR_CYAN)>, sgr<BOLD, foreground(COLOUR_LIGHT_GREY)> } },
        // panel labels and boxes, COINS/CREDITS
        { 'p', { sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_GREEN)>, grey_on_black } },
        // the bankroll's "$" and the sign
        { 's', { sgr<BOLD, foreground(COLOUR_LIGHT_GREY)>, sgr<BOLD, foreground(COLOUR_LIGHT_GREY)> } },
        // DEAL button
        { 'd', { sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_RED)>, grey_on_black } },
        // the DEAL button's D
        { 'k', { sgr<BOLD, foreground(COLOUR_CYAN)>, sgr<BOLD, foreground(COLOUR_LIGHT_GREY)> } },
    } };
}();
// clang-format on

// The region entry of a map letter; every letter of MACHINE_REGIONS has one.
constexpr const MachineRegionColour* machine_region_colour(char letter)
{
    for (const MachineRegionColour& region : MACHINE_REGION_COLOURS) {
        if (region.letter == letter)
            return &region;
    }
    return nullptr;
}

// Checked by letter rather than by pointer: a sanitizer build cannot compare addresses at
// compile time.
constexpr bool has_machine_region(char letter)
{
    for (const MachineRegionColour& region : MACHINE_REGION_COLOURS) {
        if (region.letter == letter)
            return true;
    }
    return false;
}

constexpr bool every_machine_cell_has_a_region()
{
    for (char letter : MACHINE_REGIONS) {
        if (!has_machine_region(letter))
            return false;
    }
    return true;
}
static_assert(every_machine_cell_has_a_region());

} // namespace machine
