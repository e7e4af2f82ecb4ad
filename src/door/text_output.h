// The single doorway for everything the door shows: to the caller over the line, as text with
// ANSI sequences, and to the sysop's local screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ansi_sequences.h"
#include "platform/process_state.h"

namespace door {

// Cursor positioning and the ANSI clear screen are used only while this is nonzero.
inline platform::ProcessState<std::uint16_t> ansi_enabled_state { platform::ResetStage::records };
inline constinit std::uint16_t& ansi_enabled = ansi_enabled_state.get();

// The colour numbers of SET_COLOUR past the sixteen PC text colours (platform/pc_colours.h).
inline constexpr std::int16_t COLOUR_BLACK_ON_LIGHT_GREY = 16;
inline constexpr std::int16_t COLOUR_RED_ON_LIGHT_GREY = 17;

// The escape sequence of each colour number 0 to 17.
inline constexpr std::array<std::string_view, 18> COLOUR_SEQUENCES = [] {
    using namespace platform::ansi;
    return std::array<std::string_view, 18> {
        sgr<RESET>,
        sgr<foreground(COLOUR_BLUE), background(COLOUR_BLACK)>,
        sgr<RESET, foreground(COLOUR_GREEN)>,
        sgr<RESET, foreground(COLOUR_CYAN)>,
        sgr<RESET, foreground(COLOUR_RED)>,
        sgr<RESET, foreground(COLOUR_MAGENTA)>,
        sgr<RESET, foreground(COLOUR_BROWN)>,
        sgr<RESET, foreground(COLOUR_LIGHT_GREY)>,
        sgr<BOLD, foreground(COLOUR_BLACK)>,
        sgr<BOLD, foreground(COLOUR_BLUE)>,
        sgr<BOLD, foreground(COLOUR_GREEN)>,
        sgr<BOLD, foreground(COLOUR_CYAN)>,
        sgr<BOLD, foreground(COLOUR_RED)>,
        sgr<BOLD, foreground(COLOUR_MAGENTA)>,
        sgr<BOLD, foreground(COLOUR_BROWN)>,
        sgr<BOLD, foreground(COLOUR_LIGHT_GREY)>,
        sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)>,
        sgr<RESET, foreground(COLOUR_RED), background(COLOUR_LIGHT_GREY)>,
    };
}();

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

// `piece` `count` times over, as the screens draw their rules and box edges.
std::string repeated(std::string_view piece, std::size_t count);

} // namespace door
