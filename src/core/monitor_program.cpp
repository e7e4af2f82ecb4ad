// The monitor: a small client of the session's monitor socket. Frames from the session are
// drawn with the terminal renderer, the sysop's keys go through the key decoder and back as
// local keys, and when the sysop presses F5 here the shell runs on this terminal.
#include "core/monitor_program.h"

#include "core/node_lock.h"

#include "drivers/monitor_publisher.h"
#include "platform/ansi_sequences.h"
#include "platform/clock.h"
#include "platform/descriptor_input.h"
#include "platform/descriptor_output.h"
#include "platform/directory_names.h"
#include "platform/event_loop.h"
#include "platform/file_descriptor.h"
#include "platform/foreground_program.h"
#include "platform/monitor_protocol.h"
#include "platform/ready_events.h"
#include "platform/signals.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_renderer.h"
#include "platform/typed_keys.h"
#include "platform/unix_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace {

// The key that leaves the session running: Ctrl-], which no sysop key or game key uses.
constexpr std::uint16_t DETACH_KEY = 0x1D;
// The shell when the sysop's environment names none.
constexpr const char* FALLBACK_SHELL = "/bin/sh";
// Keys the session has not taken yet; past this the sysop is typing into a session that has
// stopped reading, and more keys are dropped.
constexpr std::size_t MAX_UNSENT_KEY_BYTES = 4096;

// The longest single wait; every wait ends early on what it waits for.
constexpr std::int64_t LONGEST_WAIT_US = 60'000'000;

constexpr const char* SESSION_ENDED_TEXT = "The session has ended.\r\n";
constexpr const char* DETACHED_TEXT = "Detached; the session goes on.\r\n";

enum class Ending { none, session_ended, detached };

struct MonitorClient {
    platform::SocketDescriptor session;
    platform::MessageReader reader;
    std::string unsent; // key messages the socket has not taken yet
    platform::EventLoop::WatchId session_watch = 0;
    platform::EventLoop::WatchId keyboard_watch = 0;
    platform::TerminalMode terminal_mode;
    platform::TypedKeys typed_keys;
    std::optional<platform::Frame> latest; // the session's screen as last received
    std::optional<platform::Frame> shown; // what this terminal shows now
    int bells_due = 0;
    bool frame_received = false;
    bool shell_requested = false;
    bool terminal_lent = false;
    Ending ending = Ending::none;
};

void draw(MonitorClient& client)
{
    if (client.terminal_lent || !client.latest)
        return;
    std::string bytes;
    if (!client.shown || !(*client.shown == *client.latest))
        bytes = platform::render_frame_update(client.shown ? &*client.shown : nullptr, *client.latest);
    if (client.bells_due > 0)
        bytes += '\a';
    client.bells_due = 0;
    client.shown = client.latest;
    // A write that fails means the sysop's terminal is gone; the keyboard's end will tell.
    if (!bytes.empty())
        platform::write_all(platform::STANDARD_OUTPUT, bytes);
}

void flush_keys(MonitorClient& client)
{
    if (!client.session.valid())
        return;
    if (!client.unsent.empty()) {
        const auto result = platform::send_some(client.session.get(), client.unsent);
        client.unsent.erase(0, result.bytes);
    }
    platform::event_loop().set_watch_events(client.session_watch,
        client.unsent.empty() ? platform::READY_TO_READ : platform::READY_TO_READ | platform::READY_TO_WRITE);
}

void send_to_session(MonitorClient& client, const std::string& message)
{
    if (client.unsent.size() + message.size() > MAX_UNSENT_KEY_BYTES)
        return;
    client.unsent += message;
    flush_keys(client);
}

void take_keys(MonitorClient& client, const std::vector<std::uint16_t>& keys)
{
    for (std::uint16_t key : keys) {
        if (client.ending != Ending::none)
            return;
        if (key == DETACH_KEY)
            client.ending = Ending::detached;
        else
            send_to_session(client, platform::encode_key_message(key));
    }
}

void take_messages(MonitorClient& client)
{
    while (auto message = client.reader.next()) {
        switch (static_cast<platform::MessageKind>(message->kind)) {
        case platform::MessageKind::FRAME:
            if (auto decoded = platform::decode_frame_payload(message->payload)) {
                client.latest = decoded->frame;
                client.bells_due += decoded->bells;
                client.frame_received = true;
            }
            break;
        case platform::MessageKind::SHELL:
            client.shell_requested = true;
            break;
        default:
            break;
        }
    }
}

void on_session_ready(MonitorClient& client, short revents)
{
    if (revents & platform::READY_TO_WRITE)
        flush_keys(client);
    if (!(revents & (platform::READY_TO_READ | platform::PEER_HUNG_UP | platform::DESCRIPTOR_FAILED)))
        return;
    char bytes[8192];
    const auto result = platform::receive_some(client.session.get(), bytes, sizeof bytes);
    client.reader.feed(std::string_view(bytes, result.bytes));
    take_messages(client);
    if (result.closed || client.reader.broken()) {
        platform::event_loop().unwatch(client.session_watch);
        client.session_watch = 0;
        client.session.reset();
        client.ending = Ending::session_ended;
    }
}

void on_keyboard_ready(MonitorClient& client, short revents)
{
    std::uint8_t bytes[256];
    const std::ptrdiff_t got = (revents & platform::READY_TO_READ)
        ? platform::read_some(platform::STANDARD_INPUT, bytes, sizeof bytes)
        : 0;
    if (got < 0 && errno == EINTR)
        return;
    if (got <= 0) {
        // The sysop's terminal is gone: nobody is watching, the session goes on.
        client.ending = Ending::detached;
        return;
    }
    std::vector<std::uint16_t> keys;
    client.typed_keys.feed(bytes, static_cast<std::size_t>(got), keys);
    take_keys(client, keys);
}

void flush_pending_escape(MonitorClient& client)
{
    std::vector<std::uint16_t> keys;
    client.typed_keys.before_wait(keys);
    take_keys(client, keys);
}

void take_terminal(MonitorClient& client)
{
    client.terminal_mode.enter_raw(platform::STANDARD_INPUT);
    client.keyboard_watch = platform::event_loop().watch(platform::STANDARD_INPUT, platform::READY_TO_READ,
        [&client](short revents) { on_keyboard_ready(client, revents); });
    client.terminal_lent = false;
    // What the terminal shows is no longer known: the next frame is painted whole.
    client.shown.reset();
}

// Leaves the last screen standing, with what comes next (a shell's prompt, the parting line)
// below it, and the terminal as the sysop had it.
void give_terminal_back(MonitorClient& client)
{
    if (client.keyboard_watch != 0)
        platform::event_loop().unwatch(client.keyboard_watch);
    client.keyboard_watch = 0;
    draw(client);
    platform::write_all(platform::STANDARD_OUTPUT,
        platform::render_reset() + platform::ansi::cursor_position(25, 1) + "\r\n");
    client.terminal_mode.restore();
    client.terminal_lent = true;
}

// The sysop's shell on this terminal, run directly (no command line is built); the session
// is told when it ends. Frames go on arriving meanwhile and the latest is drawn afterwards.
void run_shell(MonitorClient& client)
{
    client.shell_requested = false;
    give_terminal_back(client);
    const char* program = platform::command_interpreter_from_environment();
    platform::run_in_foreground(
        program != nullptr ? program : FALLBACK_SHELL, platform::STANDARD_INPUT, platform::STANDARD_OUTPUT);
    send_to_session(client, platform::encode_message(platform::MessageKind::SHELL_ENDED));
    take_terminal(client);
}

// Connects from inside the directory, so that its path may be any length; the monitor's own
// working directory (where the sysop's shell starts) is put back.
platform::SocketDescriptor connect_in(const char* directory, const std::string& name, int& connect_error)
{
    return platform::connect_unix_in(directory, name.c_str(), connect_error);
}

int refuse(const std::string& text)
{
    std::fprintf(stderr, "vpoker: %s\n", text.c_str());
    return 1;
}

constexpr std::string_view NODE_SOCKET_START = "monitor.";
constexpr std::string_view NODE_SOCKET_END = ".sock";

// The nodes' sockets in the directory (monitor.N.sock), by name.
std::vector<std::string> node_sockets_in(const char* directory)
{
    std::vector<std::string> sockets;
    for (const std::string& name : platform::names_in_directory(directory != nullptr ? directory : ".")) {
        const std::string_view view(name);
        if (view.size() > NODE_SOCKET_START.size() + NODE_SOCKET_END.size()
            && view.substr(0, NODE_SOCKET_START.size()) == NODE_SOCKET_START
            && view.substr(view.size() - NODE_SOCKET_END.size()) == NODE_SOCKET_END)
            sockets.push_back(name);
    }
    return sockets;
}

// The socket to attach to: the node's when one is named; else the one session's, or the one
// node's socket when a single node plays. Empty with `problem` set when the choice is not clear.
std::string socket_to_watch(const char* directory, const char* node, std::string& problem)
{
    if (node != nullptr) {
        const std::string_view text(node);
        bool digits = !text.empty() && text.size() <= 3;
        for (char digit : text)
            digits = digits && digit >= '0' && digit <= '9';
        if (!digits) {
            problem = "NODE is the node's number, as in vpoker MONITOR DIR 3";
            return {};
        }
        return monitor_socket_name(true, node_number(text));
    }
    // A socket a killed node left counts here too: the sysop then names the node.
    const std::vector<std::string> sockets = node_sockets_in(directory);
    if (sockets.empty())
        return drivers::MONITOR_SOCKET_NAME;
    if (sockets.size() == 1)
        return sockets.front();
    problem = "sessions play on several nodes there; name the node, as in vpoker MONITOR DIR 3";
    return {};
}

} // namespace

std::string monitor_socket_name(bool all_nodes, int node)
{
    if (!all_nodes)
        return drivers::MONITOR_SOCKET_NAME;
    return std::string(NODE_SOCKET_START) + std::to_string(node) + std::string(NODE_SOCKET_END);
}

int RUN_MONITOR(const char* directory, const char* node)
{
    std::string where = directory != nullptr ? std::string(directory) : std::string("this directory");
    std::string problem;
    const std::string socket_name = socket_to_watch(directory, node, problem);
    if (!problem.empty())
        return refuse(problem);
    if (node != nullptr)
        where = "node " + std::string(node) + " of " + where;
    int connect_error = 0;
    MonitorClient client;
    client.session = connect_in(directory, socket_name, connect_error);
    if (!client.session.valid()) {
        if (connect_error == ENOENT || connect_error == ECONNREFUSED)
            return refuse("no session is playing in " + where);
        if (connect_error == EACCES || connect_error == EPERM)
            return refuse(
                "the session in " + where + " belongs to another user; run the monitor as the BBS's user");
        return refuse("cannot reach the session in " + where + ": " + std::strerror(connect_error));
    }

    platform::install_signal_handlers();
    auto& loop = platform::event_loop();
    client.session_watch = loop.watch(client.session.get(), platform::READY_TO_READ,
        [&client](short revents) { on_session_ready(client, revents); });
    // Nothing is drawn before the session has sent a screen: a session that turns this user
    // away closes the connection first.
    while (!client.frame_received && client.ending == Ending::none && !platform::signal_flags().interrupt
        && !platform::signal_flags().hang_up)
        loop.run_once(platform::clock().monotonic_us() + LONGEST_WAIT_US);
    if (!client.frame_received)
        return refuse("the session in " + where + " did not let this user watch it");

    take_terminal(client);
    loop.add_before_wait([&client] {
        flush_pending_escape(client);
        draw(client);
    });
    while (client.ending == Ending::none && !platform::signal_flags().interrupt
        && !platform::signal_flags().hang_up) {
        if (client.shell_requested) {
            run_shell(client);
            continue;
        }
        loop.run_once(platform::clock().monotonic_us() + LONGEST_WAIT_US);
    }
    give_terminal_back(client);
    platform::write_all(platform::STANDARD_OUTPUT,
        client.ending == Ending::session_ended ? SESSION_ENDED_TEXT : DETACHED_TEXT);
    platform::remove_signal_handlers();
    return 0;
}

} // namespace core
