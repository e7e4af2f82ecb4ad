// The sysop's local screen: an 80 x 25 frame of cells with a cursor, the BIOS video services
// and the DOS console output that write to it, and the two hooks in front of them that keep
// every writer inside the text window above the status line (rows 23 and 24).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "drivers/ansi_interpreter.h"
#include "drivers/video_services.h"
#include "platform/frame.h"

namespace drivers {

// The last row of the text window while the status line holds rows 23 and 24, and while the
// whole screen is free.
inline constexpr int STATUS_TEXT_WINDOW_BOTTOM = 22;
inline constexpr int WHOLE_SCREEN_WINDOW_BOTTOM = platform::SCREEN_ROWS - 1;

// Light grey on black: what the hooks and the clear of the whole screen blank with.
inline constexpr std::uint8_t PLAIN_ATTRIBUTE = 0x07;

class LocalScreen final : public VideoServices {
public:
    // Set by the status line while it draws: the direct writer then wraps from line 24 to
    // line 25 instead of scrolling.
    bool status_line_busy = false;

    // The teletype's BEL; nothing sounds when unset.
    std::function<void()> on_bell;
    // Called at the end of CLEAR_LOCAL_SCREEN, whose last step raises the timer's minute flag
    // so that the next key poll redraws the status line. The flag belongs to the timer
    // handler, so the door connects it here.
    std::function<void()> on_clear_local_screen;

    // The direct writer: plain characters at the cursor in local_attribute, no escape
    // sequences. SCREEN_PUT_TEXT also hands codes 128 to 255 to the teletype, which keeps the
    // attribute already on the screen. Both stop at a NUL.
    void SCREEN_PUT_CHAR(std::uint8_t character);
    void SCREEN_PUT_TEXT(std::string_view text);
    // Console output: each byte through DOS display output and the console's ANSI driver.
    // Stops at a NUL.
    void CONSOLE_WRITE_TEXT(std::string_view text);

    void SET_LOCAL_ATTRIBUTE(int attribute); // low 8 bits
    void SET_LOCAL_CURSOR(int line, int column); // 1-based; clamped to 1..25 and 1..80
    void CLEAR_LOCAL_SCREEN();
    void FULL_SCREEN_WINDOW();
    void RESTORE_TEXT_WINDOW();

    int cursor_line() const { return frame_.cursor_row + 1; }
    int cursor_column() const { return frame_.cursor_column + 1; }
    std::uint8_t local_attribute() const { return local_attribute_; }
    int text_window_bottom() const { return text_window_bottom_; }
    int last_clamped_row() const { return last_clamped_row_; }
    const platform::Frame& frame() const { return frame_; }
    const AnsiInterpreter& console() const { return console_; }

    // Interrupt 10h, page 0, through the video hook. Rows and columns are 0-based; a position
    // off the screen is brought to its nearest edge.
    void set_cursor(int row, int column) override;
    CursorPosition read_cursor() const override;
    void scroll_up(int line_count, std::uint8_t blank_attribute, ScreenRectangle area) override;
    platform::Cell read_character() const override;
    void write_character(std::uint8_t character, std::uint8_t attribute) override;
    void teletype(std::uint8_t character) override;

    // Interrupt 21h function 02h, through the DOS hook.
    void display_output(std::uint8_t character);

private:
    // The BIOS itself, behind the hook. Like the PC's, its teletype moves the cursor and
    // scrolls through interrupt 10h, so the hook sees those calls too.
    void bios_set_cursor(int row, int column);
    void bios_scroll_up(int line_count, std::uint8_t blank_attribute, ScreenRectangle area);
    void bios_write_character(std::uint8_t character, std::uint8_t attribute);
    void bios_teletype(std::uint8_t character);
    void bios_teletype_line_feed();

    void scroll_text_window_one_line();
    void write_and_advance(std::uint8_t character);

    platform::Frame frame_ {};
    std::uint8_t local_attribute_ = 0;
    std::uint8_t text_window_bottom_ = STATUS_TEXT_WINDOW_BOTTOM;
    std::uint8_t last_clamped_row_ = 0;
    AnsiInterpreter console_ {};
};

// The one local screen of the process.
LocalScreen& local_screen();

} // namespace drivers
