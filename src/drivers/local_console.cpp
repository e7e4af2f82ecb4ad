// The attached sysop terminal: renders the local screen model after output and decodes its keys.
#include "drivers/local_console.h"

#include "drivers/local_screen.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/key_decoder.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_renderer.h"

#include <cerrno>
#include <deque>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace drivers {

namespace {

// A lone ESC is a key of its own once this long has passed without the rest of a sequence.
constexpr std::int64_t ESCAPE_TIMEOUT_US = 50'000;

struct LocalConsole {
    int input_fd = -1;
    int output_fd = -1;
    bool attached = false;
    platform::TerminalMode input_mode;
    platform::EventLoop::WatchId input_watch = 0;
    bool render_hook_installed = false;
    std::optional<platform::Frame> shown; // what the terminal shows now
    platform::KeyDecoder decoder;
    std::int64_t pending_since_us = 0;
    std::deque<std::uint16_t> keys;
    std::function<int(std::uint16_t)> sysop_key_handler;
    bool bell_due = false;
};

LocalConsole& console()
{
    static LocalConsole state;
    return state;
}

void write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent = write(fd, bytes.data() + done, bytes.size() - done);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            pollfd ready { fd, POLLOUT, 0 };
            if (poll(&ready, 1, 1000) <= 0)
                return;
        } else {
            return;
        }
    }
}

// Called once per pass of the event loop, never per byte.
void render()
{
    auto& state = console();
    if (!state.attached)
        return;
    const platform::Frame& current = local_screen().frame();
    std::string bytes;
    if (!state.shown || !(*state.shown == current))
        bytes = platform::render_frame_update(state.shown ? &*state.shown : nullptr, current);
    if (state.bell_due) {
        bytes += '\a';
        state.bell_due = false;
    }
    if (!bytes.empty())
        write_all(state.output_fd, bytes);
    state.shown = current;
    if (state.decoder.has_pending() && platform::clock().monotonic_us() - state.pending_since_us >= ESCAPE_TIMEOUT_US) {
        std::vector<std::uint16_t> keys;
        state.decoder.flush_pending(keys);
        state.keys.insert(state.keys.end(), keys.begin(), keys.end());
        // The key is there now: the wait this render comes before must not sleep on it.
        if (!keys.empty())
            platform::event_loop().wake_no_later_than(0);
    } else if (state.decoder.has_pending()) {
        // A wake-up asked for holds for one wait; a pass that something else woke early asks
        // again, so the lone ESC never waits for the timer's next minute.
        platform::event_loop().wake_no_later_than(state.pending_since_us + ESCAPE_TIMEOUT_US);
    }
}

void on_keyboard_ready(short revents)
{
    auto& state = console();
    if (revents & POLLIN) {
        std::uint8_t bytes[64];
        ssize_t got = read(state.input_fd, bytes, sizeof bytes);
        std::vector<std::uint16_t> keys;
        for (ssize_t i = 0; i < got; ++i)
            state.decoder.feed(bytes[i], keys);
        state.keys.insert(state.keys.end(), keys.begin(), keys.end());
        if (state.decoder.has_pending()) {
            state.pending_since_us = platform::clock().monotonic_us();
            platform::event_loop().wake_no_later_than(state.pending_since_us + ESCAPE_TIMEOUT_US);
        }
        if (got > 0)
            return;
    }
    // The sysop's terminal went away: stop listening to it, the session goes on.
    platform::event_loop().unwatch(state.input_watch);
    state.input_watch = 0;
}

} // namespace

void set_local_terminal(int input_fd, int output_fd)
{
    console().input_fd = input_fd;
    console().output_fd = output_fd;
}

bool local_terminal_attached() { return console().attached; }
int local_terminal_input_fd() { return console().input_fd; }
int local_terminal_output_fd() { return console().output_fd; }

void attach_local_console()
{
    auto& state = console();
    if (state.attached || state.output_fd < 0)
        return;
    state.attached = true;
    state.shown.reset();
    if (state.input_fd >= 0) {
        state.input_mode.enter_raw(state.input_fd);
        state.input_watch = platform::event_loop().watch(state.input_fd, POLLIN, on_keyboard_ready);
    }
    if (!state.render_hook_installed) {
        state.render_hook_installed = true;
        platform::event_loop().add_before_wait(render);
    }
}

void detach_local_console()
{
    auto& state = console();
    if (!state.attached)
        return;
    render();
    // Leave the last screen standing and put what comes next (the shell's prompt) below it.
    write_all(state.output_fd, platform::render_reset() + "\x1b[25;1H\r\n");
    if (state.input_watch != 0)
        platform::event_loop().unwatch(state.input_watch);
    state.input_watch = 0;
    state.input_mode.restore();
    state.attached = false;
}

void local_console_bell()
{
    if (console().attached)
        console().bell_due = true;
}

void set_sysop_key_handler(std::function<int(std::uint16_t)> handler)
{
    console().sysop_key_handler = std::move(handler);
}

int POLL_LOCAL_KEYBOARD()
{
    auto& state = console();
    if (state.keys.empty()) {
        last_local_key = 0;
        return 0;
    }
    std::uint16_t key = state.keys.front();
    state.keys.pop_front();
    RESTART_INACTIVITY_COUNT();
    if ((key & 0xFF) != 0) {
        last_local_key = key;
        return 1;
    }
    if (state.sysop_key_handler && state.sysop_key_handler(key) == 1) {
        last_local_key = 0;
        return 0;
    }
    last_local_key = key;
    return 2;
}

bool local_key_waiting() { return !console().keys.empty(); }

void queue_local_key_for_test(std::uint16_t key) { console().keys.push_back(key); }

} // namespace drivers
