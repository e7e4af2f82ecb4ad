// The PC BIOS video services (interrupt 10h) that the console's ANSI driver calls: the
// interface between the local screen and the interpreter that writes to it.
#pragma once

#include <cstdint>

#include "platform/frame.h"

namespace drivers {

// The last row and column of the screen, 0-based.
inline constexpr int LAST_ROW = platform::SCREEN_ROWS - 1;
inline constexpr int LAST_COLUMN = platform::SCREEN_COLUMNS - 1;

// 0-based, rows 0 to 24 and columns 0 to 79.
struct CursorPosition {
    int row = 0;
    int column = 0;
    constexpr bool operator==(const CursorPosition&) const = default;
};

// A rectangle of the screen, 0-based and inclusive at both ends, as function 06h takes it.
struct ScreenRectangle {
    int top_row = 0;
    int left_column = 0;
    int bottom_row = LAST_ROW;
    int right_column = LAST_COLUMN;
};

// Page 0 only; the door never uses another page.
class VideoServices {
public:
    virtual void set_cursor(int row, int column) = 0; // 02h
    virtual CursorPosition read_cursor() const = 0; // 03h
    // 06h: a line count of 0 (or one at least the rectangle's height) blanks the whole area.
    virtual void scroll_up(int line_count, std::uint8_t blank_attribute, ScreenRectangle area) = 0;
    virtual platform::Cell read_character() const = 0; // 08h
    // 09h with a count of 1: the cursor does not move.
    virtual void write_character(std::uint8_t character, std::uint8_t attribute) = 0;
    virtual void teletype(std::uint8_t character) = 0; // 0Eh

protected:
    ~VideoServices() = default;
};

} // namespace drivers
