// Publishing the local screen to the monitors: never at the caller's expense. A screen is
// published only between the caller's writes, never while a text waits for room in the ring
// nor in the pass that handed the caller's bytes to the line, and at most once a pass; its
// changes are encoded once for every monitor that had the screen before it. A monitor is sent
// the next screen only when its socket has taken the previous one; one whose socket has not
// taken all it was sent within MONITOR_STALL_LIMIT_US is dropped.
#include "drivers/monitor_publisher.h"

#include "drivers/driver_settings.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial_driver.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/monitor_protocol.h"
#include "platform/process_state.h"
#include "platform/ready_events.h"
#include "platform/unix_socket.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace drivers {

namespace {

// A monitor that has not taken all it was sent for this long (the door's clock) has stopped
// reading, or reads too slowly to follow the session.
constexpr std::int64_t MONITOR_STALL_LIMIT_US = 10'000'000;
// What the kernel may hold for one monitor: a few frames, so a stalled monitor is seen soon
// and costs little memory.
constexpr int MONITOR_SEND_BUFFER_BYTES = 16384;
constexpr std::size_t RECEIVE_CHUNK_BYTES = 512;
// Each monitor costs a descriptor and a copy of every screen; past this many the next is
// turned away with a line it shows the sysop.
constexpr int MAX_MONITORS = 8;
constexpr std::string_view TOO_MANY_MONITORS_TEXT
    = "the session is watched by 8 monitors already, as many as it takes; try again when one has left";
// After an accept that failed (out of descriptors), the listener is not watched again until a
// monitor leaves or this long has passed: its socket stays readable all the while.
constexpr std::int64_t ACCEPT_PAUSE_US = 1'000'000;
// A caller's write that goes on longer than this (a slow line) lets the monitors have the
// screen as it stands.
constexpr std::int64_t LONGEST_DEFERRAL_US = 1'000'000;
// After a pass that wrote to the caller, the screen is published this much later, after a wait:
// the process reading the caller's line (often woken onto this very processor) gets the
// processor before the door spends any of its time on the monitors.
constexpr std::int64_t AFTER_THE_CALLER_US = 1'000;

using SharedFrame = std::shared_ptr<const platform::Frame>;

struct Monitor {
    int id = 0;
    platform::SocketDescriptor socket;
    platform::EventLoop::WatchId watch = 0;
    platform::MessageReader reader;
    std::string pending; // bytes the socket has not taken yet
    std::size_t pending_sent = 0;
    SharedFrame sent; // the screen it was sent last; null before the first
    int bells_due = 0;
    std::int64_t stalled_since_us = -1; // since when bytes have waited; -1 while none wait
    bool shell_ended = false;
    bool gone = false;
};

struct MonitorPublisher {
    platform::UnixListener listener;
    platform::EventLoop::WatchId listener_watch = 0;
    std::int64_t listener_paused_until_us = -1; // -1 while the listener is watched
    bool resume_hook_installed = false;
    std::vector<std::unique_ptr<Monitor>> monitors;
    int next_id = 1;
    SharedFrame published; // the screen published last
    SharedFrame published_before; // the one before it, which most monitors were sent
    std::string shared_update; // published_before to published, once encoded
    int shared_update_bells = -1;
    std::int64_t deferred_since_us = -1;
    std::uint64_t caller_bytes_seen = 0; // the line's count at the last publication
};

void let_go_of_monitors(MonitorPublisher& state);

// Never destroyed: the door closes its line from an exit handler, which may run after the
// static objects made later than it was registered are gone.
MonitorPublisher& publisher()
{
    static platform::ProcessState<MonitorPublisher>* const state
        = new platform::ProcessState<MonitorPublisher>(platform::ResetStage::records, let_go_of_monitors);
    return **state;
}

Monitor* find_monitor(int id)
{
    for (auto& monitor : publisher().monitors)
        if (monitor->id == id && !monitor->gone)
            return monitor.get();
    return nullptr;
}

void resume_listener()
{
    auto& state = publisher();
    if (state.listener_paused_until_us < 0)
        return;
    state.listener_paused_until_us = -1;
    platform::event_loop().set_watch_events(state.listener_watch, platform::READY_TO_READ);
}

void pause_listener()
{
    auto& state = publisher();
    state.listener_paused_until_us = platform::clock().monotonic_us() + ACCEPT_PAUSE_US;
    platform::event_loop().set_watch_events(state.listener_watch, 0);
}

// Before every wait while the listener is paused: watched again once the pause is over, and the
// wait ends by then.
void resume_listener_when_due()
{
    const auto& state = publisher();
    if (state.listener_paused_until_us < 0)
        return;
    if (platform::clock().monotonic_us() >= state.listener_paused_until_us)
        resume_listener();
    else
        platform::event_loop().wake_no_later_than(state.listener_paused_until_us);
}

void drop(Monitor& monitor)
{
    if (monitor.watch != 0)
        platform::event_loop().unwatch(monitor.watch);
    monitor.watch = 0;
    monitor.socket.reset();
    monitor.gone = true;
    // A descriptor is free again.
    resume_listener();
}

// The sysop's side of a session without a local terminal is its monitors: once the last has
// left, the door is told, so that a chat opened from a monitor does not hold the caller.
void sweep_gone()
{
    auto& monitors = publisher().monitors;
    const bool any_left = !monitors.empty();
    std::erase_if(monitors, [](const std::unique_ptr<Monitor>& monitor) { return monitor->gone; });
    if (any_left && monitors.empty() && !local_terminal_attached())
        driver_settings().sysop_side_gone = true;
}

// Sends what the socket takes now; watches for room on the socket while something is left.
void flush(Monitor& monitor)
{
    if (monitor.gone)
        return;
    if (monitor.pending_sent < monitor.pending.size()) {
        const auto result = platform::send_some(
            monitor.socket.get(), std::string_view(monitor.pending).substr(monitor.pending_sent));
        if (result.closed) {
            drop(monitor);
            return;
        }
        monitor.pending_sent += result.bytes;
    }
    const bool left = monitor.pending_sent < monitor.pending.size();
    if (!left) {
        monitor.pending.clear();
        monitor.pending_sent = 0;
        monitor.stalled_since_us = -1;
    } else if (monitor.stalled_since_us < 0) {
        monitor.stalled_since_us = platform::clock().monotonic_us();
    }
    platform::event_loop().set_watch_events(
        monitor.watch, left ? platform::READY_TO_READ | platform::READY_TO_WRITE : platform::READY_TO_READ);
}

// Makes `frame` the published screen, if it is not already.
void take_as_published(const platform::Frame& frame)
{
    auto& state = publisher();
    if (state.published && *state.published == frame)
        return;
    state.published_before = std::move(state.published);
    state.published = std::make_shared<const platform::Frame>(frame);
    state.shared_update.clear();
    state.shared_update_bells = -1;
}

// What takes the monitor from the screen it has to the published one. The changes from the
// screen published before are encoded once and shared by every monitor that has that screen.
std::string update_for(const Monitor& monitor, std::uint8_t bells)
{
    auto& state = publisher();
    if (!monitor.sent)
        return platform::encode_frame_message(*state.published, bells);
    if (monitor.sent != state.published_before)
        return platform::encode_screen_update(*monitor.sent, *state.published, bells);
    if (state.shared_update_bells != bells) {
        state.shared_update
            = platform::encode_screen_update(*state.published_before, *state.published, bells);
        state.shared_update_bells = bells;
    }
    return state.shared_update;
}

// The published screen goes out once the socket has taken everything before it.
void send_published(Monitor& monitor)
{
    const auto& state = publisher();
    if (monitor.gone || !monitor.pending.empty() || !state.published)
        return;
    if (monitor.sent == state.published && monitor.bells_due == 0)
        return;
    const auto bells = static_cast<std::uint8_t>(std::min(monitor.bells_due, 255));
    monitor.pending = update_for(monitor, bells);
    monitor.pending_sent = 0;
    monitor.bells_due = 0;
    monitor.sent = state.published;
    flush(monitor);
}

void take_messages(Monitor& monitor)
{
    while (auto message = monitor.reader.next()) {
        switch (static_cast<platform::MessageKind>(message->kind)) {
        case platform::MessageKind::KEY:
            if (auto key = platform::decode_key_payload(message->payload); key && *key != 0)
                queue_monitor_key(*key, monitor.id);
            break;
        case platform::MessageKind::SHELL_ENDED:
            monitor.shell_ended = true;
            break;
        default:
            break; // not a monitor's message, or one of a later version
        }
    }
    if (monitor.reader.broken())
        drop(monitor);
}

// A monitor that fell behind gets the latest screen from the next pass's publication, which
// keeps the screens to one a pass.
void on_monitor_ready(int id, short revents)
{
    Monitor* monitor = find_monitor(id);
    if (monitor == nullptr)
        return;
    if (revents & (platform::READY_TO_READ | platform::PEER_HUNG_UP | platform::DESCRIPTOR_FAILED)) {
        char bytes[RECEIVE_CHUNK_BYTES];
        const auto result = platform::receive_some(monitor->socket.get(), bytes, sizeof bytes);
        monitor->reader.feed(std::string_view(bytes, result.bytes));
        take_messages(*monitor);
        if (result.closed)
            drop(*monitor);
    }
    if (!monitor->gone && (revents & platform::READY_TO_WRITE))
        flush(*monitor);
    sweep_gone();
}

// One monitor too many hears why, if its socket takes the line at once, and is let go.
void turn_away(const platform::SocketDescriptor& peer)
{
    platform::send_some(
        peer.get(), platform::encode_message(platform::MessageKind::REFUSED, TOO_MANY_MONITORS_TEXT));
}

void on_listener_ready(short)
{
    auto& state = publisher();
    for (;;) {
        platform::AcceptResult accepted = state.listener.accept_trusted_peer();
        if (accepted.failed) {
            pause_listener();
            break;
        }
        if (!accepted.peer.valid())
            break;
        if (attached_monitor_count() >= MAX_MONITORS) {
            turn_away(accepted.peer);
            continue;
        }
        platform::limit_send_buffer(accepted.peer.get(), MONITOR_SEND_BUFFER_BYTES);
        auto monitor = std::make_unique<Monitor>();
        monitor->id = state.next_id++;
        const int id = monitor->id;
        monitor->watch = platform::event_loop().watch(accepted.peer.get(), platform::READY_TO_READ,
            [id](short revents) { on_monitor_ready(id, revents); });
        monitor->socket = std::move(accepted.peer);
        state.monitors.push_back(std::move(monitor));
        driver_settings().sysop_side_gone = false;
        // The render hook publishes from now on; the next pass sends the screen whole.
        watch_local_screen_for_monitors();
    }
}

} // namespace

bool open_monitor_socket(const char* name)
{
    auto& state = publisher();
    if (state.listener.listening())
        return true;
    if (!state.listener.listen_at(name, true))
        return false;
    state.listener_watch
        = platform::event_loop().watch(state.listener.fd(), platform::READY_TO_READ, on_listener_ready);
    state.listener_paused_until_us = -1;
    if (!state.resume_hook_installed) {
        state.resume_hook_installed = true;
        platform::event_loop().add_before_wait(resume_listener_when_due);
    }
    return true;
}

void remove_monitor_socket_file()
{
    publisher().listener.remove_file();
}

void close_monitor_socket()
{
    auto& state = publisher();
    if (state.listener_watch != 0)
        platform::event_loop().unwatch(state.listener_watch);
    state.listener_watch = 0;
    state.listener_paused_until_us = -1;
    state.listener.close_and_remove();
    if (!state.monitors.empty())
        take_as_published(local_screen().frame());
    for (auto& monitor : state.monitors) {
        flush(*monitor);
        send_published(*monitor);
        drop(*monitor);
    }
    state.monitors.clear();
}

bool monitor_socket_open()
{
    return publisher().listener.listening();
}

int attached_monitor_count()
{
    int count = 0;
    for (const auto& monitor : publisher().monitors)
        count += monitor->gone ? 0 : 1;
    return count;
}

int refused_monitor_count()
{
    return publisher().listener.refused_peers();
}

void publish_to_monitors(const platform::Frame& frame, int bells)
{
    auto& state = publisher();
    if (state.monitors.empty())
        return;
    const std::int64_t now = platform::clock().monotonic_us();
    for (auto& monitor : state.monitors) {
        monitor->bells_due += bells;
        if (!monitor->gone && monitor->stalled_since_us >= 0
            && now - monitor->stalled_since_us > MONITOR_STALL_LIMIT_US)
            drop(*monitor);
    }
    sweep_gone();
    if (state.monitors.empty())
        return;
    // The caller's answer is still being written, or was just handed to the line: the monitors
    // see it once it is on the line and the caller's side has had its turn.
    const std::uint64_t caller_bytes = line_bytes_handed_over();
    const bool caller_written = caller_bytes != state.caller_bytes_seen;
    state.caller_bytes_seen = caller_bytes;
    if (line_text_waiting_for_room() || caller_written) {
        if (state.deferred_since_us < 0)
            state.deferred_since_us = now;
        if (now - state.deferred_since_us < LONGEST_DEFERRAL_US) {
            platform::event_loop().wake_no_later_than(now + AFTER_THE_CALLER_US);
            return;
        }
    }
    state.deferred_since_us = -1;
    take_as_published(frame);
    for (auto& monitor : state.monitors)
        send_published(*monitor);
    sweep_gone();
}

bool run_shell_on_monitor(int monitor_id, const std::function<bool()>& give_up)
{
    Monitor* monitor = find_monitor(monitor_id);
    if (monitor == nullptr)
        return false;
    monitor->shell_ended = false;
    monitor->pending += platform::encode_message(platform::MessageKind::SHELL);
    flush(*monitor);
    auto& loop = platform::event_loop();
    // A monitor that goes away (or is dropped) while the shell runs has ended it.
    while (find_monitor(monitor_id) != nullptr && !find_monitor(monitor_id)->shell_ended
        && !(give_up && give_up()))
        loop.run_once(platform::clock().monotonic_us() + platform::TICK_US * 18);
    return true;
}

namespace {

// Every monitor is dropped and the listening socket closed, its file removed; the rest of the
// state goes back to its start with the object.
void let_go_of_monitors(MonitorPublisher& state)
{
    for (auto& monitor : state.monitors)
        drop(*monitor);
    state.monitors.clear();
    if (state.listener_watch != 0)
        platform::event_loop().unwatch(state.listener_watch);
    state.listener_watch = 0;
    state.listener.close_and_remove();
}

} // namespace

} // namespace drivers
