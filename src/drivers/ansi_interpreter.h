// The local console's ANSI driver: a byte-at-a-time state machine that interprets the cursor,
// erase and colour sequences of console output and writes everything else to the screen
// through the BIOS video services, as the PC's console driver did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "drivers/video_services.h"

namespace drivers {

class AnsiInterpreter {
public:
    enum class State : std::uint8_t { Ground, Escape, CsiParameter, CsiIgnore };

    // Parameters past the eighth are dropped and values saturate, so no input can make a
    // sequence grow without bound.
    static constexpr std::size_t MAX_PARAMETERS = 8;
    static constexpr std::uint16_t MAX_PARAMETER_VALUE = 9999;

    // One byte of console output.
    void feed(std::uint8_t byte, VideoServices& video);
    // A line feed that the DOS hook took at the window's bottom ends a pending wrap too.
    void cancel_pending_wrap() { wrap_pending_ = false; }

    // The PC text attribute that the current colour settings give to written characters.
    std::uint8_t attribute() const;
    State state() const { return state_; }

private:
    void begin_sequence();
    void add_digit(std::uint8_t digit);
    void next_parameter();
    std::size_t parameter_count() const;
    // A count or coordinate: an absent or zero parameter counts as 1.
    int parameter_or_one(std::size_t index) const;

    void print(std::uint8_t byte, VideoServices& video);
    void dispatch(std::uint8_t final_byte, VideoServices& video);
    void set_cursor_position(VideoServices& video);
    void move_cursor_by(int row_step, int column_step, VideoServices& video);
    void erase_in_display(VideoServices& video);
    void erase_in_line(VideoServices& video);
    void select_graphic_rendition();

    State state_ = State::Ground;
    std::array<std::uint16_t, MAX_PARAMETERS> parameters_ {};
    std::size_t parameter_index_ = 0; // MAX_PARAMETERS once the sequence has too many
    bool private_marker_ = false;
    // After a character in the last column the cursor stays there until the next character,
    // as on the caller's terminal: a full line then never scrolls the window by itself.
    bool wrap_pending_ = false;

    // Colours in the PC order (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey).
    std::uint8_t foreground_ = 7;
    std::uint8_t background_ = 0;
    bool bold_ = false;
    bool blink_ = false;
    bool reverse_ = false;

    CursorPosition saved_cursor_ {};
};

} // namespace drivers
