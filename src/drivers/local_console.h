// The sysop's side of the door: the terminal attached to the local screen model (in local mode
// the terminal the door runs in), its keyboard, and the bell that stands in for the speaker.
#pragma once

#include "platform/frame.h"
#include "platform/process_state.h"
#include <cstdint>
#include <functional>

namespace drivers {

// Which terminal shows the local screen and gives the local keys; -1 for none. Set before
// the line is opened; by default none is attached.
void set_local_terminal(int input_fd, int output_fd);
bool local_terminal_attached();
// The attached terminal's descriptors (-1 when none), for a program the sysop runs on it.
int local_terminal_input_fd();
int local_terminal_output_fd();

// The size of the terminal on `fd` (rows, columns), or 25 x 80 when it cannot be asked.
struct TerminalSize {
    int rows = 25;
    int columns = 80;
};
TerminalSize terminal_size_of(int fd);

// Called by OPEN_LINE and CLOSE_LINE. Attaching measures the terminal: one smaller than
// 80 x 25 shows the screen's top left. Detaching clears the status line and leaves the
// cursor on the line below the game's screen, for what the terminal shows next.
void attach_local_console();
void detach_local_console();

// Sends the bell to the attached terminal, if any.
void local_console_bell();

// The sysop-key hand-off: the door layer registers the function that takes a key without a
// character (scan code x 256) and returns 1 when it took the key.
void set_sysop_key_handler(std::function<int(std::uint16_t)> handler);

// 0: no key, or a sysop key that was taken; 1: a key with a character; 2: a key without one.
// The key itself is then in last_local_key.
int POLL_LOCAL_KEYBOARD();
inline platform::ProcessState<std::uint16_t> last_local_key_state { platform::ResetStage::session };
inline constinit std::uint16_t& last_local_key = last_local_key_state.get();
// Whether a local key waits to be polled.
bool local_key_waiting();

// A key as if typed on the local keyboard, behind the keys already waiting.
void queue_local_key(std::uint16_t key);

// The sysop's monitors (drivers/monitor_publisher.h): a monitor's key is a key of the local
// keyboard, remembered with the monitor it came from; the source of the key that
// POLL_LOCAL_KEYBOARD took last is 0 for the attached terminal, else the monitor's id.
void queue_monitor_key(std::uint16_t key, int monitor_id);
int local_key_source();
// Who watches the local screen besides the attached terminal: the monitors hand over how they
// are reached when the first of them comes, so that the console needs nothing else of them.
struct ScreenWatchers {
    // The screen as it stands and the bells rung since the last pass.
    void (*publish)(const platform::Frame& frame, int bells) = nullptr;
    // How many watch now: a bell is counted only while someone hears it.
    int (*count)() = nullptr;
};
// From the first monitor on, the local screen is published before every wait, by the hook
// that renders it to the attached terminal.
void watch_local_screen_for_monitors(const ScreenWatchers& watchers);

} // namespace drivers
