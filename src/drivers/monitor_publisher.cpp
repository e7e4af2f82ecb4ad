// Publishing the local screen to the monitors: never at the caller's expense. A monitor is sent
// a frame only when its socket has taken the previous one, always the latest and always whole;
// one whose socket has taken nothing for MONITOR_STALL_LIMIT_US is dropped.
#include "drivers/monitor_publisher.h"

#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/monitor_protocol.h"
#include "platform/ready_events.h"
#include "platform/unix_socket.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace drivers {

namespace {

// A monitor that has not taken a byte for this long (the door's clock) has stopped reading.
constexpr std::int64_t MONITOR_STALL_LIMIT_US = 10'000'000;
// What the kernel may hold for one monitor: a few frames, so a stalled monitor is seen soon
// and costs little memory.
constexpr int MONITOR_SEND_BUFFER_BYTES = 16384;
constexpr std::size_t RECEIVE_CHUNK_BYTES = 512;

struct Monitor {
    int id = 0;
    platform::SocketDescriptor socket;
    platform::EventLoop::WatchId watch = 0;
    platform::MessageReader reader;
    std::string pending; // bytes the socket has not taken yet
    std::size_t pending_sent = 0;
    std::optional<platform::Frame> sent; // the last frame queued for it
    int bells_due = 0;
    std::int64_t stalled_since_us = -1; // -1 while the socket takes what it is given
    bool shell_ended = false;
    bool gone = false;
};

struct MonitorPublisher {
    platform::UnixListener listener;
    platform::EventLoop::WatchId listener_watch = 0;
    std::vector<std::unique_ptr<Monitor>> monitors;
    int next_id = 1;
};

// Never destroyed: the door closes its line from an exit handler, which may run after the
// static objects made later than it was registered are gone.
MonitorPublisher& publisher()
{
    static MonitorPublisher* const state = new MonitorPublisher;
    return *state;
}

Monitor* find_monitor(int id)
{
    for (auto& monitor : publisher().monitors)
        if (monitor->id == id && !monitor->gone)
            return monitor.get();
    return nullptr;
}

void drop(Monitor& monitor)
{
    if (monitor.watch != 0)
        platform::event_loop().unwatch(monitor.watch);
    monitor.watch = 0;
    monitor.socket.reset();
    monitor.gone = true;
}

void sweep_gone()
{
    std::erase_if(
        publisher().monitors, [](const std::unique_ptr<Monitor>& monitor) { return monitor->gone; });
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
        if (result.bytes > 0)
            monitor.stalled_since_us = -1;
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

// The frame goes out only once the socket has taken everything before it.
void offer_frame(Monitor& monitor, const platform::Frame& frame)
{
    if (monitor.gone || !monitor.pending.empty())
        return;
    if (monitor.sent && *monitor.sent == frame && monitor.bells_due == 0)
        return;
    monitor.pending
        = platform::encode_frame_message(frame, static_cast<std::uint8_t>(std::min(monitor.bells_due, 255)));
    monitor.pending_sent = 0;
    monitor.bells_due = 0;
    monitor.sent = frame;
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
    if (!monitor->gone && (revents & platform::READY_TO_WRITE)) {
        flush(*monitor);
        // A monitor that fell behind gets the latest screen as soon as it can take it.
        offer_frame(*monitor, local_screen().frame());
    }
    sweep_gone();
}

void on_listener_ready(short)
{
    auto& state = publisher();
    for (;;) {
        platform::SocketDescriptor peer = state.listener.accept_trusted_peer();
        if (!peer.valid())
            break;
        platform::limit_send_buffer(peer.get(), MONITOR_SEND_BUFFER_BYTES);
        auto monitor = std::make_unique<Monitor>();
        monitor->id = state.next_id++;
        const int id = monitor->id;
        monitor->watch = platform::event_loop().watch(
            peer.get(), platform::READY_TO_READ, [id](short revents) { on_monitor_ready(id, revents); });
        monitor->socket = std::move(peer);
        state.monitors.push_back(std::move(monitor));
        // The render hook publishes from now on; the screen as it stands goes out at once.
        watch_local_screen_for_monitors();
        offer_frame(*state.monitors.back(), local_screen().frame());
    }
    sweep_gone();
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
    state.listener.close_and_remove();
    for (auto& monitor : state.monitors) {
        flush(*monitor);
        offer_frame(*monitor, local_screen().frame());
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
    return static_cast<int>(publisher().monitors.size());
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
        offer_frame(*monitor, frame);
        if (!monitor->gone && monitor->stalled_since_us >= 0
            && now - monitor->stalled_since_us > MONITOR_STALL_LIMIT_US)
            drop(*monitor);
    }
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

void reset_monitor_publisher()
{
    auto& state = publisher();
    for (auto& monitor : state.monitors)
        drop(*monitor);
    state.monitors.clear();
    if (state.listener_watch != 0)
        platform::event_loop().unwatch(state.listener_watch);
    state.listener_watch = 0;
    state.listener.close_and_remove();
}

} // namespace drivers
