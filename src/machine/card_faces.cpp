// Card faces: a white card with its rank in two corners and its suit written out in the middle,
// drawn over the card back of one window of the machine.
#include "machine/card_faces.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "door/door_info.h"
#include "door/screen_colour.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "machine/cards.h"
#include "machine/machine_art.h"
#include "platform/ansi_sequences.h"

namespace machine {

namespace {

using namespace platform::ansi;

using FaceRow = platform::Cp437Text<11>;

// clang-format off
constexpr FaceRow TOP_EDGE    = "┌─────────┐"_cp437;
constexpr FaceRow BLANK_ROW   = "│         │"_cp437;
constexpr FaceRow BOTTOM_EDGE = "└─────────┘"_cp437;

// By rank index, ace down to two.
constexpr std::array<FaceRow, rank_count> TOP_RANK_ROWS = {
    "│ A       │"_cp437, "│ K       │"_cp437, "│ Q       │"_cp437, "│ J       │"_cp437,
    "│ 10      │"_cp437, "│ 9       │"_cp437, "│ 8       │"_cp437, "│ 7       │"_cp437,
    "│ 6       │"_cp437, "│ 5       │"_cp437, "│ 4       │"_cp437, "│ 3       │"_cp437,
    "│ 2       │"_cp437,
};
constexpr std::array<FaceRow, rank_count> BOTTOM_RANK_ROWS = {
    "│       A │"_cp437, "│       K │"_cp437, "│       Q │"_cp437, "│       J │"_cp437,
    "│      10 │"_cp437, "│       9 │"_cp437, "│       8 │"_cp437, "│       7 │"_cp437,
    "│       6 │"_cp437, "│       5 │"_cp437, "│       4 │"_cp437, "│       3 │"_cp437,
    "│       2 │"_cp437,
};

// By suit: spades, clubs, diamonds, hearts.
constexpr std::array<FaceRow, suit_count> SUIT_ROWS = {
    "│  SPADES │"_cp437, "│  CLUBS  │"_cp437, "│ DIAMONDS│"_cp437, "│  HEARTS │"_cp437,
};

// Black suits in black, red suits in red; a plain terminal shows every card in black.
constexpr std::array<ScreenColour, suit_count> SUIT_COLOURS = { {
    { sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)>, sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)> },
    { sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)>, sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)> },
    { sgr<RESET, foreground(COLOUR_RED), background(COLOUR_LIGHT_GREY)>, sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)> },
    { sgr<RESET, foreground(COLOUR_RED), background(COLOUR_LIGHT_GREY)>, sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)> },
} };
// clang-format on

// The face's colours stop at its right edge: whatever is written next stands on black.

} // namespace

void DRAW_CARD(int code, int window)
{
    if (door::door_info.session_ended)
        door::SESSION_END_PATH();
    const auto rank = static_cast<std::size_t>(rank_index(static_cast<CARD>(code)));
    const auto suit = static_cast<std::size_t>(suit_of(static_cast<CARD>(code)));
    const std::array<std::string_view, WINDOW_BOTTOM_ROW - WINDOW_TOP_ROW + 1> rows = {
        TOP_EDGE.view(),
        TOP_RANK_ROWS[rank].view(),
        BLANK_ROW.view(),
        SUIT_ROWS[suit].view(),
        BLANK_ROW.view(),
        BOTTOM_RANK_ROWS[rank].view(),
        BOTTOM_EDGE.view(),
    };
    const int column = window_first_column(window);
    door::SEND_ANSI_TEXT(in_callers_form(SUIT_COLOURS[suit]));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        door::MOVE_CURSOR(WINDOW_TOP_ROW + static_cast<int>(index), column);
        door::SEND_ANSI_TEXT(rows[index]);
    }
    door::SEND_ANSI_TEXT(door::BLACK_BACKGROUND);
    door::MOVE_CURSOR(PARKED_ROW, PARKED_COLUMN);
}

} // namespace machine
