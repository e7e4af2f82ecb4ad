// The ANSI sequences the program sends, each defined here once: the fixed ones by name, and the
// colour sequences (Select Graphic Rendition) built at compile time from the PC's colour names,
// so that a screen says "bold, green on black" where it used to carry the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pc_colours.h"

namespace platform::ansi {

// The eight base colours, the only ones a colour sequence names (a bright colour is BOLD and
// its base colour).
using platform::COLOUR_BLACK;
using platform::COLOUR_BLUE;
using platform::COLOUR_BROWN;
using platform::COLOUR_CYAN;
using platform::COLOUR_GREEN;
using platform::COLOUR_LIGHT_GREY;
using platform::COLOUR_MAGENTA;
using platform::COLOUR_RED;

inline constexpr std::string_view CONTROL_SEQUENCE_INTRODUCER = "\x1b[";
// An ANSI-BBS terminal also homes the cursor on it; others need CURSOR_HOME after it.
inline constexpr std::string_view ERASE_DISPLAY = "\x1b[2J";
inline constexpr std::string_view CURSOR_HOME = "\x1b[H";
inline constexpr std::string_view ERASE_TO_END_OF_LINE = "\x1b[K";
inline constexpr std::string_view ERASE_BELOW_CURSOR = "\x1b[J";
inline constexpr std::string_view RESET_SCROLLING_REGION = "\x1b[r";
inline constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";

// The cursor to a row (1 to 25) and a column (1 to 80).
inline std::string cursor_position(int row, int column)
{
    return std::string(CONTROL_SEQUENCE_INTRODUCER) + std::to_string(row) + ";" + std::to_string(column)
        + "H";
}

// One parameter of a colour sequence.
struct Parameter {
    int value;
};

inline constexpr Parameter RESET { 0 };
inline constexpr Parameter BOLD { 1 };
inline constexpr Parameter BLINK { 5 };

// One of the eight base PC colours (COLOUR_BLACK to COLOUR_LIGHT_GREY) as ANSI numbers it.
constexpr Parameter foreground(int base_colour)
{
    return { 30 + PC_ANSI_COLOUR_ORDER[static_cast<std::size_t>(base_colour)] };
}
constexpr Parameter background(int base_colour)
{
    return { 40 + PC_ANSI_COLOUR_ORDER[static_cast<std::size_t>(base_colour)] };
}

namespace detail {

template<Parameter... Parameters> struct SgrText {
    static constexpr std::size_t capacity = 3 + 3 * sizeof...(Parameters);
    static constexpr auto built = [] {
        std::array<char, capacity> text {};
        std::size_t size = 0;
        for (const char character : CONTROL_SEQUENCE_INTRODUCER)
            text[size++] = character;
        bool first = true;
        for (const Parameter parameter : { Parameters... }) {
            if (!first)
                text[size++] = ';';
            first = false;
            if (parameter.value >= 10)
                text[size++] = static_cast<char>('0' + parameter.value / 10);
            text[size++] = static_cast<char>('0' + parameter.value % 10);
        }
        text[size++] = 'm';
        return std::pair { text, size };
    }();
};

template<const std::string_view&... Pieces> struct JoinedText {
    static constexpr std::size_t size = (Pieces.size() + ...);
    static constexpr auto built = [] {
        std::array<char, size> text {};
        std::size_t at = 0;
        for (const std::string_view piece : { Pieces... })
            for (const char character : piece)
                text[at++] = character;
        return text;
    }();
};

} // namespace detail

// ESC [ p1 ; p2 ... m, the parameters in the order given.
template<Parameter... Parameters>
inline constexpr std::string_view sgr { detail::SgrText<Parameters...>::built.first.data(),
    detail::SgrText<Parameters...>::built.second };

// Sequences sent one after the other, as one text.
template<const std::string_view&... Pieces>
inline constexpr std::string_view joined { detail::JoinedText<Pieces...>::built.data(),
    detail::JoinedText<Pieces...>::size };

// A cleared screen with the cursor at its top left corner on every kind of terminal.
inline constexpr std::string_view ERASE_DISPLAY_AND_HOME = joined<ERASE_DISPLAY, CURSOR_HOME>;

} // namespace platform::ansi
