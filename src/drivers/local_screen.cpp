// The local screen model: the BIOS video services, the hooks in front of them and the
// door's writers on top.
#include "drivers/local_screen.h"

#include "platform/control_characters.h"
#include "platform/process_state.h"

#include <algorithm>

namespace drivers {

namespace {

using platform::BEL;
using platform::BS;
using platform::CR;
using platform::LF;

int clamp_row(int row)
{
    return std::clamp(row, 0, LAST_ROW);
}
int clamp_column(int column)
{
    return std::clamp(column, 0, LAST_COLUMN);
}

} // namespace

// ---- The door's operations ----

void LocalScreen::SCREEN_PUT_CHAR(std::uint8_t character)
{
    if (character < 0x20)
        teletype(character);
    else
        write_and_advance(character);
}

void LocalScreen::SCREEN_PUT_TEXT(std::string_view text)
{
    for (const char byte : text) {
        const auto character = static_cast<std::uint8_t>(byte);
        if (character == 0)
            return;
        if (character < 0x20 || character >= 0x80)
            teletype(character);
        else
            write_and_advance(character);
    }
}

void LocalScreen::CONSOLE_WRITE_TEXT(std::string_view text)
{
    for (const char byte : text) {
        if (byte == '\0')
            return;
        display_output(static_cast<std::uint8_t>(byte));
    }
}

void LocalScreen::SET_LOCAL_ATTRIBUTE(int attribute)
{
    local_attribute_ = static_cast<std::uint8_t>(attribute);
}

void LocalScreen::SET_LOCAL_CURSOR(int line, int column)
{
    set_cursor(
        std::clamp(line, 1, platform::SCREEN_ROWS) - 1, std::clamp(column, 1, platform::SCREEN_COLUMNS) - 1);
}

void LocalScreen::CLEAR_LOCAL_SCREEN()
{
    text_window_bottom_ = WHOLE_SCREEN_WINDOW_BOTTOM;
    set_cursor(0, 0);
    scroll_up(0, PLAIN_ATTRIBUTE, {});
    if (on_clear_local_screen)
        on_clear_local_screen();
}

void LocalScreen::FULL_SCREEN_WINDOW()
{
    text_window_bottom_ = WHOLE_SCREEN_WINDOW_BOTTOM;
    set_cursor(STATUS_TEXT_WINDOW_BOTTOM, 0);
}

// Called right after the status line is drawn, with the cursor on row 22 or below, so the
// window ends on row 22 again.
void LocalScreen::RESTORE_TEXT_WINDOW()
{
    CursorPosition cursor = read_cursor();
    if (cursor.row > STATUS_TEXT_WINDOW_BOTTOM) {
        cursor.row = STATUS_TEXT_WINDOW_BOTTOM;
        set_cursor(cursor.row, cursor.column);
    }
    text_window_bottom_ = static_cast<std::uint8_t>(cursor.row);
}

// ---- Interrupt 10h through the video hook ----

void LocalScreen::set_cursor(int row, int column)
{
    row = clamp_row(row);
    if (row > text_window_bottom_) {
        // A move below the window scrolls the window once; asking again for the same row
        // (a program that keeps moving to its bottom line) does not scroll again.
        if (row != last_clamped_row_) {
            scroll_text_window_one_line();
            last_clamped_row_ = static_cast<std::uint8_t>(row);
        }
        row = text_window_bottom_;
    }
    bios_set_cursor(row, column);
}

CursorPosition LocalScreen::read_cursor() const
{
    return { frame_.cursor_row, frame_.cursor_column };
}

void LocalScreen::scroll_up(int line_count, std::uint8_t blank_attribute, ScreenRectangle area)
{
    area.bottom_row = std::min(area.bottom_row, static_cast<int>(text_window_bottom_));
    bios_scroll_up(line_count, blank_attribute, area);
}

platform::Cell LocalScreen::read_character() const
{
    return frame_.at(frame_.cursor_row, frame_.cursor_column);
}

void LocalScreen::write_character(std::uint8_t character, std::uint8_t attribute)
{
    local_attribute_ = attribute;
    bios_write_character(character, attribute);
}

void LocalScreen::teletype(std::uint8_t character)
{
    if (character == LF && read_cursor().row >= text_window_bottom_) {
        scroll_text_window_one_line();
        return;
    }
    bios_teletype(character);
}

// ---- Interrupt 21h function 02h through the DOS hook ----

void LocalScreen::display_output(std::uint8_t character)
{
    if (character == LF && read_cursor().row >= text_window_bottom_) {
        scroll_text_window_one_line();
        console_.cancel_pending_wrap();
        return;
    }
    // DOS hands the byte to the console device, whose ANSI driver interprets it.
    console_.feed(character, *this);
}

// ---- The BIOS ----

void LocalScreen::bios_set_cursor(int row, int column)
{
    frame_.cursor_row = clamp_row(row);
    frame_.cursor_column = clamp_column(column);
}

void LocalScreen::bios_scroll_up(int line_count, std::uint8_t blank_attribute, ScreenRectangle area)
{
    const int top = std::max(area.top_row, 0);
    const int bottom = std::min(area.bottom_row, LAST_ROW);
    const int left = std::max(area.left_column, 0);
    const int right = std::min(area.right_column, LAST_COLUMN);
    if (top > bottom || left > right)
        return;
    const int height = bottom - top + 1;
    if (line_count <= 0 || line_count > height)
        line_count = height;
    for (int row = top; row + line_count <= bottom; ++row) {
        for (int column = left; column <= right; ++column)
            frame_.at(row, column) = frame_.at(row + line_count, column);
    }
    for (int row = bottom - line_count + 1; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column)
            frame_.at(row, column) = { ' ', blank_attribute };
    }
}

void LocalScreen::bios_write_character(std::uint8_t character, std::uint8_t attribute)
{
    frame_.at(frame_.cursor_row, frame_.cursor_column) = { character, attribute };
}

// CR, LF, backspace and BEL act; every other code is a glyph written in the attribute already
// in the cell.
void LocalScreen::bios_teletype(std::uint8_t character)
{
    const CursorPosition cursor = read_cursor();
    switch (character) {
    case BEL:
        if (on_bell)
            on_bell();
        return;
    case BS:
        if (cursor.column > 0)
            set_cursor(cursor.row, cursor.column - 1);
        return;
    case CR:
        set_cursor(cursor.row, 0);
        return;
    case LF:
        bios_teletype_line_feed();
        return;
    default:
        frame_.at(cursor.row, cursor.column).character = character;
        if (cursor.column < LAST_COLUMN) {
            set_cursor(cursor.row, cursor.column + 1);
            return;
        }
        set_cursor(cursor.row, 0);
        bios_teletype_line_feed();
        return;
    }
}

// On the last row the whole screen scrolls, the new line taking the attribute under the
// cursor.
void LocalScreen::bios_teletype_line_feed()
{
    const CursorPosition cursor = read_cursor();
    if (cursor.row < LAST_ROW) {
        set_cursor(cursor.row + 1, cursor.column);
        return;
    }
    scroll_up(1, read_character().attribute, {});
}

// ---- Helpers ----

void LocalScreen::scroll_text_window_one_line()
{
    bios_scroll_up(1, PLAIN_ATTRIBUTE, { 0, 0, text_window_bottom_, LAST_COLUMN });
}

// Written with function 09h, so the hook keeps local_attribute; past column 79 the cursor
// goes to the next line through the teletype (which scrolls the window at its bottom), or,
// while the status line is drawn, straight to the start of line 25.
void LocalScreen::write_and_advance(std::uint8_t character)
{
    write_character(character, local_attribute_);
    const CursorPosition cursor = read_cursor();
    if (cursor.column < LAST_COLUMN)
        set_cursor(cursor.row, cursor.column + 1);
    else if (status_line_busy)
        set_cursor(LAST_ROW, 0);
    else {
        teletype(CR);
        teletype(LF);
    }
}

LocalScreen& local_screen()
{
    static platform::ProcessState<LocalScreen>& screen
        = platform::lasting_state<LocalScreen>(platform::ResetStage::records);
    return *screen;
}

} // namespace drivers
