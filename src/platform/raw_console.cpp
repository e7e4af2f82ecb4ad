// The raw console.
#include "platform/raw_console.h"

#include "platform/ansi_sequences.h"
#include "platform/clock.h"
#include "platform/descriptor_output.h"
#include "platform/event_loop.h"
#include "platform/ready_events.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

namespace {

// How long the terminal must stay quiet after an ESC before it counts as the Escape key and
// not the start of a function or cursor key's sequence.
constexpr std::int64_t ESCAPE_QUIET_US = 50'000;

// A signal that ends the tool: the terminal is put back before the signal's own action ends the
// process.
void restore_terminal_and_end(int number)
{
    restore_all_terminals_from_signal();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

std::string control_sequence(int parameter, char final_byte)
{
    return std::string(ansi::CONTROL_SEQUENCE_INTRODUCER) + std::to_string(parameter) + final_byte;
}

} // namespace

RawConsole::RawConsole(int input_fd, int output_fd)
    : input_fd_(input_fd)
    , output_fd_(output_fd)
{
    if (!terminal_mode_.enter_raw(input_fd_))
        return;
    struct sigaction action { };
    action.sa_handler = restore_terminal_and_end;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i)
        sigaction(ENDING_SIGNALS[i], &action, &previous_actions_[i]);
    signal_handlers_installed_ = true;
}

RawConsole::~RawConsole()
{
    terminal_mode_.restore();
    if (!signal_handlers_installed_)
        return;
    for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i)
        sigaction(ENDING_SIGNALS[i], &previous_actions_[i], nullptr);
}

void RawConsole::clear()
{
    write_bytes(ansi::ERASE_DISPLAY_AND_HOME);
}

void RawConsole::place_cursor(int column, int row)
{
    write_bytes(ansi::cursor_position(row, column));
}

void RawConsole::set_text_colour(int colour)
{
    colour &= 15;
    // The bright colours 8-15 are the base eight with SGR 90-97, so no bold type comes with them.
    int base = colour < 8 ? 30 : 90;
    write_bytes(control_sequence(base + PC_ANSI_COLOUR_ORDER[colour & 7], 'm'));
}

void RawConsole::set_background_colour(int colour)
{
    write_bytes(control_sequence(40 + PC_ANSI_COLOUR_ORDER[colour & 7], 'm'));
}

void RawConsole::write_text(std::string_view text)
{
    write_bytes(text);
}

void RawConsole::clear_to_end_of_line()
{
    write_bytes(ansi::ERASE_TO_END_OF_LINE);
}

void RawConsole::reset_window()
{
    write_bytes(ansi::RESET_SCROLLING_REGION);
}

std::optional<std::uint8_t> RawConsole::read_key_byte()
{
    while (keys_.empty()) {
        if (input_ended_ || !receive())
            return std::nullopt;
    }
    std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

// The console's waits are waits of the event loop on the program's clock, as every wait is:
// the pause after an ESC is the clock's, and a clock that a test steps moves through it.
bool RawConsole::receive()
{
    std::vector<std::uint16_t> decoded;
    bool readable = false;
    const EventLoop::WatchId watch
        = event_loop().watch(input_fd_, READY_TO_READ, [&readable](short) { readable = true; });
    const std::int64_t quiet_until
        = decoder_.has_pending() ? clock().monotonic_us() + ESCAPE_QUIET_US : INT64_MAX;
    event_loop().service_until(quiet_until, [&readable] { return readable; });
    event_loop().unwatch(watch);
    if (!readable)
        decoder_.flush_pending(decoded);
    if (decoded.empty()) {
        std::uint8_t bytes[64];
        ssize_t got = read(input_fd_, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            return true;
        if (got <= 0) {
            // A sequence cut off by the end of the input is still a key (a lone ESC is Escape).
            input_ended_ = true;
            decoder_.flush_pending(decoded);
        }
        for (ssize_t i = 0; i < got; ++i)
            decoder_.feed(bytes[i], decoded);
    }
    for (std::uint16_t key : decoded) {
        if (key > 0xFF) {
            keys_.push_back(0);
            keys_.push_back(static_cast<std::uint8_t>(key >> 8));
        } else {
            keys_.push_back(static_cast<std::uint8_t>(key));
        }
    }
    return !keys_.empty() || !input_ended_;
}

void RawConsole::write_bytes(std::string_view bytes)
{
    platform::write_all(output_fd_, bytes);
}

} // namespace platform
