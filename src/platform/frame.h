// The picture of an 80 x 25 PC text screen: a CP437 character and a PC text attribute per
// cell, and the cursor. The local screen model owns one; the renderer compares two.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;

// A PC text attribute: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    constexpr bool operator==(const Cell&) const = default;
};

struct Frame {
    std::array<Cell, SCREEN_ROWS * SCREEN_COLUMNS> cells {};
    int cursor_row = 0; // 0-based
    int cursor_column = 0; // 0-based

    Cell& at(int row, int column) { return cells[static_cast<std::size_t>(row * SCREEN_COLUMNS + column)]; }
    const Cell& at(int row, int column) const
    {
        return cells[static_cast<std::size_t>(row * SCREEN_COLUMNS + column)];
    }
    bool operator==(const Frame&) const = default;
};

} // namespace platform
