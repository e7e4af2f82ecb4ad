// The PC's text colours: their numbers, and the one table between the PC's order of the eight
// base colours (blue = 1, red = 4) and ANSI's (red = 1, blue = 4), which swaps blue with red and
// cyan with brown, so the same table turns either order into the other.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// The eight base colours, which are also the background colours, then their bright forms.
inline constexpr int COLOUR_BLACK = 0;
inline constexpr int COLOUR_BLUE = 1;
inline constexpr int COLOUR_GREEN = 2;
inline constexpr int COLOUR_CYAN = 3;
inline constexpr int COLOUR_RED = 4;
inline constexpr int COLOUR_MAGENTA = 5;
inline constexpr int COLOUR_BROWN = 6;
inline constexpr int COLOUR_LIGHT_GREY = 7;
inline constexpr int COLOUR_DARK_GREY = 8;
inline constexpr int COLOUR_LIGHT_BLUE = 9;
inline constexpr int COLOUR_LIGHT_GREEN = 10;
inline constexpr int COLOUR_LIGHT_CYAN = 11;
inline constexpr int COLOUR_LIGHT_RED = 12;
inline constexpr int COLOUR_LIGHT_MAGENTA = 13;
inline constexpr int COLOUR_YELLOW = 14;
inline constexpr int COLOUR_WHITE = 15;

// Indexed by a colour 0-7 in one order, the same colour in the other.
inline constexpr std::array<std::uint8_t, 8> PC_ANSI_COLOUR_ORDER = { 0, 4, 2, 6, 1, 5, 3, 7 };

constexpr bool order_is_its_own_inverse()
{
    for (std::uint8_t colour = 0; colour < 8; ++colour)
        if (PC_ANSI_COLOUR_ORDER[PC_ANSI_COLOUR_ORDER[colour]] != colour)
            return false;
    return true;
}
static_assert(order_is_its_own_inverse());

} // namespace platform
