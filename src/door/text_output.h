// The single doorway for everything the door shows: to the caller over the line, as text with
// ANSI sequences, and to the sysop's local screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// Cursor positioning and the ANSI clear screen are used only while this is nonzero.
inline std::uint16_t ansi_enabled = 0;

// The colour numbers of SET_COLOUR past the sixteen PC text colours (platform/pc_colours.h).
inline constexpr std::int16_t COLOUR_BLACK_ON_LIGHT_GREY = 16;
inline constexpr std::int16_t COLOUR_RED_ON_LIGHT_GREY = 17;

// The escape sequence of each colour number 0 to 17.
inline constexpr std::string_view COLOUR_SEQUENCES[18] = {
    "\x1b[0m",
    "\x1b[34;40m",
    "\x1b[0;32m",
    "\x1b[0;36m",
    "\x1b[0;31m",
    "\x1b[0;35m",
    "\x1b[0;33m",
    "\x1b[0;37m",
    "\x1b[1;30m",
    "\x1b[1;34m",
    "\x1b[1;32m",
    "\x1b[1;36m",
    "\x1b[1;31m",
    "\x1b[1;35m",
    "\x1b[1;33m",
    "\x1b[1;37m",
    "\x1b[0;30;47m",
    "\x1b[0;31;47m",
};

void SEND_TEXT(std::string_view text);
void SEND_ANSI_TEXT(std::string_view text);
void SEND_CHAR(std::uint8_t character);
void SEND_NEWLINE();
void SHOW_LOCAL_TEXT(std::string_view text);
void TRANSMIT_TEXT(std::string_view text);
void SET_COLOUR(std::int16_t colour_number);
void SET_ANSI(std::uint16_t flag);
void MOVE_CURSOR(int row, int column);
void CLEAR_SCREEN();

// A text from outside (a caller's name from a drop file or a data file) made safe to show:
// control characters become '?', so an ESC in one caller's name can never reach another
// caller's terminal as an escape sequence. The stored bytes are left as they are.
std::string shown_safely(std::string_view text);

} // namespace door
