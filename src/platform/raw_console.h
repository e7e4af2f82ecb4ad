// A plain raw console on the terminal, as the tournament setup tool uses it: no door services,
// written with ANSI sequences and read key by key in raw mode.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "platform/key_decoder.h"
#include "platform/pc_colours.h"
#include "platform/terminal_mode.h"

namespace platform {

class RawConsole {
public:
    // The input is put in raw mode while the object lives when it is a terminal; on every way
    // out of the process, a signal that ends it included, the terminal gets its settings back.
    explicit RawConsole(int input_fd = STDIN_FILENO, int output_fd = STDOUT_FILENO);
    ~RawConsole();
    RawConsole(const RawConsole&) = delete;
    RawConsole& operator=(const RawConsole&) = delete;

    // Clears the screen and puts the cursor at its top left corner.
    void clear();
    // Column 1 to 80 first, then row 1 to 25.
    void place_cursor(int column, int row);
    // One of the 16 PC text colours, 0 to 15.
    void set_text_colour(int colour);
    // One of the 8 PC background colours, 0 to 7.
    void set_background_colour(int colour);
    void write_text(std::string_view text);
    void clear_to_end_of_line();
    // Makes the whole screen the output window again.
    void reset_window();

    // Waits for the next key and returns it a byte at a time, without echo: a character code, or
    // for a key with no character a NUL followed, at the next call, by the key's scan code. Nothing once the
    // input has ended.
    std::optional<std::uint8_t> read_key_byte();

    // Puts the terminal back as it was before the tool started.
    void restore_terminal() { terminal_mode_.restore(); }

private:
    void write_bytes(std::string_view bytes);
    // Reads what the terminal has sent into the key queue; false at the end of the input.
    bool receive();

    // The signals that end the process, and what they did before the tool took them.
    static constexpr int ENDING_SIGNALS[]
        = { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
    struct sigaction previous_actions_[std::size(ENDING_SIGNALS)] {};
    bool signal_handlers_installed_ = false;

    int input_fd_ = STDIN_FILENO;
    int output_fd_ = STDOUT_FILENO;
    platform::TerminalMode terminal_mode_;
    platform::KeyDecoder decoder_;
    std::deque<std::uint8_t> keys_;
    bool input_ended_ = false;
};

} // namespace platform
