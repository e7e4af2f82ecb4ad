// Text output to the caller and the local screen.
#include "door/text_output.h"

#include "door/door_info.h"
#include "drivers/local_screen.h"
#include "drivers/serial_driver.h"
#include "platform/ansi_sequences.h"
#include "platform/pc_colours.h"

namespace door {

namespace {
// Puts text on two outputs, the local screen and the caller's line, each behind its own switch:
// screen_display for local text, carrier_lost for transmitted text. SEND_TEXT and SEND_ANSI_TEXT
// feed both, and the newline, colour, cursor and clear routines build on them. Shared state in
// door_info and ansi_enabled decides which sequences go out.
constexpr std::int16_t DEFAULT_COLOUR = platform::COLOUR_LIGHT_GREY;
} // namespace

void SHOW_LOCAL_TEXT(std::string_view text)
{
    if (!door_info.screen_display)
        return;
    for (char character : text)
        drivers::local_screen().SCREEN_PUT_CHAR(static_cast<std::uint8_t>(character));
}

void TRANSMIT_TEXT(std::string_view text)
{
    if (!door_info.carrier_lost)
        drivers::SERIAL_SEND_TEXT(text);
}

void SEND_TEXT(std::string_view text)
{
    SHOW_LOCAL_TEXT(text);
    TRANSMIT_TEXT(text);
}

// Unlike SEND_TEXT, hands the local copy over whole to the console writer instead of character by
// character.
void SEND_ANSI_TEXT(std::string_view text)
{
    if (door_info.screen_display)
        drivers::local_screen().CONSOLE_WRITE_TEXT(text);
    TRANSMIT_TEXT(text);
}

void SEND_CHAR(std::uint8_t character)
{
    if (door_info.screen_display)
        drivers::local_screen().SCREEN_PUT_CHAR(character);
    drivers::SERIAL_SEND_CHAR(character);
}

void SEND_NEWLINE()
{
    SEND_TEXT("\r\n");
}

void SET_COLOUR(std::int16_t colour_number)
{
    // This also keeps the table index below within 0 to 17: 18 or -1 becomes 7, as does every
    // number when bit 0 of colour is clear.
    if ((door_info.colour & 1) == 0 || colour_number > COLOUR_RED_ON_LIGHT_GREY || colour_number < 0)
        colour_number = DEFAULT_COLOUR;
    drivers::local_screen().SET_LOCAL_ATTRIBUTE(static_cast<std::uint8_t>(colour_number));
    std::string_view sequence = COLOUR_SEQUENCES[colour_number];
    // With colour 0 the caller gets no escape sequence, yet the local console still changes
    // colour, whatever screen_display says.
    if (door_info.colour != 0)
        SEND_ANSI_TEXT(sequence);
    else
        drivers::local_screen().CONSOLE_WRITE_TEXT(sequence);
}

void SET_ANSI(std::uint16_t flag)
{
    ansi_enabled = flag;
}

void MOVE_CURSOR(int row, int column)
{
    // Positions count from 1, and one outside 25 by 80 is dropped, not clamped: row 26 leaves the
    // cursor where it was.
    if (ansi_enabled == 0 || row < 1 || row > 25 || column < 1 || column > 80)
        return;
    SEND_ANSI_TEXT(platform::ansi::cursor_position(row, column));
}

void CLEAR_SCREEN()
{
    if (door_info.session_ended)
        return;
    if (ansi_enabled != 0) {
        SEND_ANSI_TEXT(platform::ansi::ERASE_DISPLAY);
    } else {
        // Without ANSI the caller gets a form feed, while the local console still takes the erase
        // sequence.
        TRANSMIT_TEXT("\f");
        drivers::local_screen().CONSOLE_WRITE_TEXT(platform::ansi::ERASE_DISPLAY);
    }
}

std::string shown_safely(std::string_view text)
{
    std::string shown(text);
    for (char& character : shown) {
        // Where char is signed, a byte such as 0x82 would be negative and pass the < 0x20 test;
        // unsigned, it is kept.
        auto byte = static_cast<std::uint8_t>(character);
        if (byte < 0x20 || byte == 0x7F)
            character = '?';
    }
    return shown;
}

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace door
