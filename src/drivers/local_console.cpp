// The attached sysop terminal: renders the local screen model after output and decodes its keys.
#include "drivers/local_console.h"

#include "drivers/inactivity_count.h"
#include "drivers/local_screen.h"
#include "platform/ansi_sequences.h"
#include "platform/clock.h"
#include "platform/descriptor_input.h"
#include "platform/descriptor_output.h"
#include "platform/event_loop.h"
#include "platform/process_state.h"
#include "platform/ready_events.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_renderer.h"
#include "platform/typed_keys.h"
#include "platform/window_size.h"

#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace drivers {

namespace {

// A key and where it was typed: 0 the attached terminal, else a monitor's id.
struct LocalKey {
    std::uint16_t code = 0;
    int source = 0;
};

struct LocalConsole {
    int input_fd = -1;
    int output_fd = -1;
    bool attached = false;
    platform::TerminalMode input_mode;
    platform::EventLoop::WatchId input_watch = 0;
    bool render_hook_installed = false;
    std::optional<platform::Frame> shown; // what the terminal shows now
    platform::TypedKeys typed_keys;
    std::deque<LocalKey> keys;
    int last_key_source = 0;
    int bells_due = 0;
    TerminalSize size; // measured at attach
    std::string unsent; // what the terminal has not taken yet
    platform::EventLoop::WatchId output_watch = 0;
    ScreenWatchers watchers; // the monitors, once the first has come
};

// Held in an optional so that a reset can build it anew: its terminal mode cannot be copied. The
// old console's terminal gets its mode back as it goes.
LocalConsole& console()
{
    static platform::ProcessState<std::optional<LocalConsole>> state { platform::ResetStage::session };
    if (!state->has_value())
        state->emplace();
    return **state;
}

// Who sees the sysop's keys first; a door opened by an earlier case leaves none behind.
platform::ProcessState<std::function<int(std::uint16_t)>> sysop_key_handler { platform::ResetStage::records };

// Sends what the terminal takes now and keeps the rest for when it is ready again, so the door
// never waits on a slow terminal outside the event loop. A terminal that fails gets nothing more.
void send_unsent()
{
    auto& state = console();
    if (!state.unsent.empty()) {
        std::ptrdiff_t written = platform::write_available(state.output_fd, state.unsent);
        if (written < 0)
            state.unsent.clear();
        else
            state.unsent.erase(0, static_cast<std::size_t>(written));
    }
    if (!state.unsent.empty() && state.output_watch == 0)
        state.output_watch = platform::event_loop().watch(
            state.output_fd, platform::READY_TO_WRITE, [](short) { send_unsent(); });
    else if (state.unsent.empty() && state.output_watch != 0) {
        platform::event_loop().unwatch(state.output_watch);
        state.output_watch = 0;
    }
}

void send_to_terminal(const std::string& bytes)
{
    console().unsent += bytes;
    send_unsent();
}

void queue_terminal_keys(const std::vector<std::uint16_t>& keys)
{
    for (std::uint16_t key : keys)
        console().keys.push_back(LocalKey { key, 0 });
}

void install_render_hook();

// Called once per pass of the event loop, never per byte.
void render()
{
    auto& state = console();
    const platform::Frame& current = local_screen().frame();
    const int bells = std::exchange(state.bells_due, 0);
    if (state.watchers.publish != nullptr)
        state.watchers.publish(current, bells);
    if (!state.attached)
        return;
    std::string bytes;
    if (!state.shown || !(*state.shown == current))
        bytes = platform::render_frame_update(
            state.shown ? &*state.shown : nullptr, current, state.size.rows, state.size.columns);
    if (bells > 0)
        bytes += '\a';
    if (!bytes.empty())
        send_to_terminal(bytes);
    state.shown = current;
    std::vector<std::uint16_t> keys;
    state.typed_keys.before_wait(keys);
    queue_terminal_keys(keys);
}

void on_keyboard_ready(short revents)
{
    auto& state = console();
    if (revents & platform::READY_TO_READ) {
        std::uint8_t bytes[64];
        std::ptrdiff_t got = platform::read_some(state.input_fd, bytes, sizeof bytes);
        std::vector<std::uint16_t> keys;
        if (got > 0)
            state.typed_keys.feed(bytes, static_cast<std::size_t>(got), keys);
        queue_terminal_keys(keys);
        if (got > 0)
            return;
    }
    // The sysop's terminal went away: stop listening to it, the session goes on.
    platform::event_loop().unwatch(state.input_watch);
    state.input_watch = 0;
}

void install_render_hook()
{
    auto& state = console();
    if (!state.render_hook_installed) {
        state.render_hook_installed = true;
        platform::event_loop().add_before_wait(render);
    }
}

} // namespace

void set_local_terminal(int input_fd, int output_fd)
{
    console().input_fd = input_fd;
    console().output_fd = output_fd;
}

bool local_terminal_attached()
{
    return console().attached;
}
int local_terminal_input_fd()
{
    return console().input_fd;
}
int local_terminal_output_fd()
{
    return console().output_fd;
}

void attach_local_console()
{
    auto& state = console();
    if (state.attached || state.output_fd < 0)
        return;
    state.attached = true;
    state.shown.reset();
    state.size = terminal_size_of(state.output_fd);
    if (state.input_fd >= 0) {
        state.input_mode.enter_raw(state.input_fd);
        state.input_watch
            = platform::event_loop().watch(state.input_fd, platform::READY_TO_READ, on_keyboard_ready);
    }
    install_render_hook();
}

void detach_local_console()
{
    auto& state = console();
    if (!state.attached)
        return;
    render();
    // Leave the game's screen standing, the status line (rows 24 and 25) cleared, and what
    // comes next (the shell's prompt) on row 24, below the game's last line.
    const int below_the_game = state.size.rows < 24 ? state.size.rows : 24;
    send_to_terminal(platform::render_reset() + platform::ansi::cursor_position(below_the_game, 1)
        + std::string(platform::ansi::ERASE_BELOW_CURSOR));
    // All of it before the terminal is handed on; the loop goes on serving the line meanwhile.
    constexpr std::int64_t HAND_OVER_PATIENCE_US = 1'000'000;
    if (!state.unsent.empty())
        platform::event_loop().service_until(platform::clock().monotonic_us() + HAND_OVER_PATIENCE_US,
            [] { return console().unsent.empty(); });
    state.unsent.clear();
    send_unsent();
    if (state.input_watch != 0)
        platform::event_loop().unwatch(state.input_watch);
    state.input_watch = 0;
    state.input_mode.restore();
    state.attached = false;
}

TerminalSize terminal_size_of(int fd)
{
    TerminalSize size;
    if (auto window = platform::window_size_of(fd)) {
        size.rows = window->rows;
        size.columns = window->columns;
    }
    return size;
}

void local_console_bell()
{
    auto& state = console();
    if (state.attached || (state.watchers.count != nullptr && state.watchers.count() > 0))
        ++state.bells_due;
}

void set_sysop_key_handler(std::function<int(std::uint16_t)> handler)
{
    *sysop_key_handler = std::move(handler);
}

int POLL_LOCAL_KEYBOARD()
{
    auto& state = console();
    if (state.keys.empty()) {
        last_local_key = 0;
        return 0;
    }
    const std::uint16_t key = state.keys.front().code;
    state.last_key_source = state.keys.front().source;
    state.keys.pop_front();
    RESTART_INACTIVITY_COUNT();
    if ((key & 0xFF) != 0) {
        last_local_key = key;
        return 1;
    }
    if (*sysop_key_handler && (*sysop_key_handler)(key) == 1) {
        last_local_key = 0;
        return 0;
    }
    last_local_key = key;
    return 2;
}

bool local_key_waiting()
{
    return !console().keys.empty();
}

void queue_local_key(std::uint16_t key)
{
    console().keys.push_back(LocalKey { key, 0 });
}

void queue_monitor_key(std::uint16_t key, int monitor_id)
{
    console().keys.push_back(LocalKey { key, monitor_id });
}

int local_key_source()
{
    return console().last_key_source;
}

void watch_local_screen_for_monitors(const ScreenWatchers& watchers)
{
    console().watchers = watchers;
    install_render_hook();
}

} // namespace drivers
