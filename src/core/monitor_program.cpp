// The monitor: a small client of the session's monitor socket. Before a byte is shown, the
// process at the other end must be the one that holds the node lock, run by the directory's
// owner or by this user: anyone who can write the directory could have made the socket. Frames
// from the session are drawn with the terminal renderer, the sysop's keys go through the key
// decoder and back as local keys, and when the sysop presses F5 here the shell runs on this
// terminal.
#include "core/monitor_program.h"

#include "core/node_lock.h"
#include "drivers/local_console.h"
#include "drivers/monitor_publisher.h"
#include "platform/ansi_sequences.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/data_files.h"
#include "platform/descriptor_input.h"
#include "platform/descriptor_output.h"
#include "platform/directory_names.h"
#include "platform/event_loop.h"
#include "platform/file_descriptor.h"
#include "platform/file_lock.h"
#include "platform/file_open.h"
#include "platform/foreground_program.h"
#include "platform/monitor_protocol.h"
#include "platform/pc_keys.h"
#include "platform/ready_events.h"
#include "platform/signals.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_renderer.h"
#include "platform/typed_keys.h"
#include "platform/unix_socket.h"

#include <algorithm>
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

// The session's word that the sysop's shell may start counts only this long after this
// monitor's own F5 went to it.
constexpr std::int64_t SHELL_ANSWER_PATIENCE_US = 10'000'000;
// A notice about the terminal stands this long before the screen is drawn over it.
constexpr std::int64_t NOTICE_US = 2'000'000;
// The status line's two rows at the bottom of the session's screen.
constexpr int STATUS_LINE_ROWS = 2;

constexpr const char* SESSION_ENDED_TEXT = "The session has ended.\r\n";
constexpr const char* DETACHED_TEXT = "Detached; the session goes on.\r\n";

enum class Ending { none, session_ended, detached, refused };

struct MonitorClient {
    platform::SocketDescriptor session;
    platform::MessageReader reader;
    std::string unsent; // key messages the socket has not taken yet
    platform::EventLoop::WatchId session_watch = 0;
    platform::EventLoop::WatchId keyboard_watch = 0;
    platform::TerminalMode terminal_mode;
    platform::TypedKeys typed_keys;
    std::optional<platform::Frame> latest; // the session's screen as last received
    std::optional<platform::Frame> shown; // what this terminal shows now, fitted to it
    drivers::TerminalSize size;
    int bells_due = 0;
    bool frame_received = false;
    std::int64_t shell_asked_at_us = -1; // when this monitor's F5 went, until the answer
    bool shell_requested = false;
    std::string refusal; // the session's reason for turning this monitor away
    bool terminal_lent = false;
    Ending ending = Ending::none;
};

// The session's screen on a terminal of `rows`: with fewer than 25, the status line keeps the
// bottom two rows and the game's screen loses the rows above it, so the sysop always sees the
// caller's name and time.
platform::Frame fitted_to(const platform::Frame& frame, int rows)
{
    if (rows >= platform::SCREEN_ROWS || rows <= STATUS_LINE_ROWS)
        return frame;
    platform::Frame view = frame;
    const int first_status_row = platform::SCREEN_ROWS - STATUS_LINE_ROWS;
    const int shown_game_rows = rows - STATUS_LINE_ROWS;
    for (int row = 0; row < STATUS_LINE_ROWS; ++row)
        for (int column = 0; column < platform::SCREEN_COLUMNS; ++column)
            view.at(shown_game_rows + row, column) = frame.at(first_status_row + row, column);
    if (frame.cursor_row >= first_status_row)
        view.cursor_row = frame.cursor_row - first_status_row + shown_game_rows;
    else
        view.cursor_row = std::min(frame.cursor_row, shown_game_rows - 1);
    return view;
}

void draw(MonitorClient& client)
{
    if (client.terminal_lent || !client.latest)
        return;
    const platform::Frame view = fitted_to(*client.latest, client.size.rows);
    std::string bytes;
    if (!client.shown || !(*client.shown == view))
        bytes = platform::render_frame_update(
            client.shown ? &*client.shown : nullptr, view, client.size.rows, client.size.columns);
    if (client.bells_due > 0)
        bytes += '\a';
    client.bells_due = 0;
    client.shown = view;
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
        if (key == DETACH_KEY) {
            client.ending = Ending::detached;
            continue;
        }
        if (key == platform::KEY_F5)
            client.shell_asked_at_us = platform::clock().monotonic_us();
        send_to_session(client, platform::encode_key_message(key));
    }
}

// A text from the session, shown on the sysop's terminal: its control characters go, C1 too.
std::string printable_text(std::string_view text)
{
    return platform::terminal_safe_text(text);
}

void take_screen(MonitorClient& client, const platform::DecodedFrame& decoded)
{
    client.latest = decoded.frame;
    client.bells_due += decoded.bells;
    client.frame_received = true;
}

// The session asks for the terminal only in answer to an F5 typed here a moment ago; a word
// that answers nothing is ignored.
void take_shell_request(MonitorClient& client)
{
    const bool answers_f5 = client.shell_asked_at_us >= 0
        && platform::clock().monotonic_us() - client.shell_asked_at_us <= SHELL_ANSWER_PATIENCE_US;
    client.shell_asked_at_us = -1;
    if (answers_f5)
        client.shell_requested = true;
}

// False when the session broke the protocol (changes before any screen, or that leave it).
bool take_message(MonitorClient& client, const platform::Message& message)
{
    switch (static_cast<platform::MessageKind>(message.kind)) {
    case platform::MessageKind::FRAME:
        if (auto decoded = platform::decode_frame_payload(message.payload))
            take_screen(client, *decoded);
        return true;
    case platform::MessageKind::CHANGES: {
        if (!client.latest)
            return false;
        auto decoded = platform::apply_changes_payload(*client.latest, message.payload);
        if (!decoded)
            return false;
        take_screen(client, *decoded);
        return true;
    }
    case platform::MessageKind::SHELL:
        take_shell_request(client);
        return true;
    case platform::MessageKind::REFUSED:
        client.refusal = printable_text(message.payload);
        client.ending = Ending::refused;
        return true;
    default:
        return true;
    }
}

bool take_messages(MonitorClient& client)
{
    while (auto message = client.reader.next())
        if (!take_message(client, *message))
            return false;
    return true;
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
    const bool readable = take_messages(client);
    if (result.closed || client.reader.broken() || !readable) {
        platform::event_loop().unwatch(client.session_watch);
        client.session_watch = 0;
        client.session.reset();
        if (client.ending == Ending::none)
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

// Leaves the last screen of the game standing, the status line below it cleared, and what
// comes next (a shell's prompt, the parting line) where the status line was: nothing scrolls.
void give_terminal_back(MonitorClient& client)
{
    if (client.keyboard_watch != 0)
        platform::event_loop().unwatch(client.keyboard_watch);
    client.keyboard_watch = 0;
    draw(client);
    const int rows = std::min(client.size.rows, platform::SCREEN_ROWS);
    const int below_the_game = rows > STATUS_LINE_ROWS ? rows - STATUS_LINE_ROWS + 1 : rows;
    platform::write_all(platform::STANDARD_OUTPUT,
        platform::render_reset() + platform::ansi::cursor_position(below_the_game, 1)
            + std::string(platform::ansi::ERASE_BELOW_CURSOR));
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

// The node of a node's socket (monitor.N.sock), nothing for the one session's monitor.sock.
std::optional<int> node_of_socket(const std::string& socket_name)
{
    const std::string_view name(socket_name);
    if (name.size() <= NODE_SOCKET_START.size() + NODE_SOCKET_END.size()
        || name.substr(0, NODE_SOCKET_START.size()) != NODE_SOCKET_START
        || name.substr(name.size() - NODE_SOCKET_END.size()) != NODE_SOCKET_END)
        return std::nullopt;
    const std::string_view digits = name.substr(
        NODE_SOCKET_START.size(), name.size() - NODE_SOCKET_START.size() - NODE_SOCKET_END.size());
    for (char digit : digits)
        if (digit < '0' || digit > '9')
            return std::nullopt;
    return node_number(digits);
}

// Why the process listening at the socket is not the session playing in `path`, or nothing when
// it is: it holds the node lock (the kernel names the holder of doorbusy.fil's record lock, and
// the socket's peer, so neither can be claimed), and it runs as the directory's owner or as this
// user. A socket or lock of a caller's or another user's process is refused.
std::optional<std::string> untrusted_peer(
    int session_fd, const std::string& path, const std::string& where, const std::string& socket_name)
{
    const auto peer = platform::peer_credentials(session_fd);
    if (!peer)
        return "cannot tell which process listens at " + where + "/" + socket_name;
    const std::string listener = "the process listening at " + where + "/" + socket_name + " (process "
        + std::to_string(peer->process_id) + ", user " + std::to_string(peer->user_id) + ")";
    // One session at a time holds doorbusy.fil alone; with every node playing, doorbusy.fil is
    // shared and each node's own lock is its byte of vpoker.nodes.
    const std::optional<int> node = node_of_socket(socket_name);
    const std::string lock_name = node ? NODE_SLOTS_FILE : NODE_LOCK_FILE;
    platform::FileDescriptor lock(
        platform::open_for_reading_without_following((path + "/" + lock_name).c_str()));
    long holder = -1;
    if (lock.valid())
        holder = node ? platform::record_lock_range_holder(lock.get(), *node, 1)
                      : static_cast<long>(platform::record_lock_holder(lock.get()));
    if (holder != static_cast<long>(peer->process_id))
        return "refused: " + listener + " does not hold the node lock "
            + (node ? "of node " + std::to_string(*node) + " in " + lock_name : lock_name)
            + "; nothing of it is shown";
    const auto owner = platform::owner_of(path.c_str());
    if (peer->user_id != platform::effective_user_id() && (!owner || peer->user_id != *owner))
        return "refused: " + listener
            + " runs neither as the directory's owner nor as this user; nothing of it is shown";
    return std::nullopt;
}

// A terminal smaller than the session's screen is named in one line, which stands a moment
// before the screen is drawn over it.
void tell_a_small_terminal(const MonitorClient& client)
{
    if (client.size.rows >= platform::SCREEN_ROWS && client.size.columns >= platform::SCREEN_COLUMNS)
        return;
    platform::write_all(platform::STANDARD_OUTPUT,
        "vpoker: this terminal is " + std::to_string(client.size.columns) + " x "
            + std::to_string(client.size.rows)
            + ", smaller than 80 x 25: the top left and the status line are shown.\r\n");
    platform::event_loop().service_until(
        platform::clock().monotonic_us() + NOTICE_US, [&client] { return client.ending != Ending::none; });
}

bool stop_asked()
{
    return platform::signal_flags().interrupt || platform::signal_flags().hang_up;
}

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
    const std::string path = directory != nullptr ? std::string(directory) : std::string(".");
    if (!platform::directory_exists(path.c_str())) {
        if (errno == ENOENT)
            return refuse("the directory " + where + " does not exist");
        if (errno == ENOTDIR)
            return refuse(where + " is not a directory");
        return refuse("cannot look at " + where + ": " + std::strerror(errno));
    }
    std::string choice_problem;
    const std::string socket_name = socket_to_watch(directory, node, choice_problem);
    if (!choice_problem.empty())
        return refuse(choice_problem);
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
    // Not a byte from the peer is read before it has been checked.
    if (const auto problem = untrusted_peer(client.session.get(), path, where, socket_name))
        return refuse(*problem);

    platform::install_signal_handlers();
    auto& loop = platform::event_loop();
    client.session_watch = loop.watch(client.session.get(), platform::READY_TO_READ,
        [&client](short revents) { on_session_ready(client, revents); });
    // Nothing is drawn before the session has sent a screen: a session that turns this user
    // away closes the connection first, or says why.
    while (!client.frame_received && client.ending == Ending::none && !stop_asked())
        loop.run_once(platform::clock().monotonic_us() + LONGEST_WAIT_US);
    if (client.ending == Ending::refused)
        return refuse(client.refusal);
    if (!client.frame_received)
        return refuse("the session in " + where + " did not let this user watch it");

    client.size = drivers::terminal_size_of(platform::STANDARD_OUTPUT);
    tell_a_small_terminal(client);
    take_terminal(client);
    loop.add_before_wait([&client] {
        flush_pending_escape(client);
        draw(client);
    });
    while (client.ending == Ending::none && !stop_asked()) {
        if (client.shell_requested) {
            run_shell(client);
            continue;
        }
        loop.run_once(platform::clock().monotonic_us() + LONGEST_WAIT_US);
    }
    give_terminal_back(client);
    platform::write_all(
        platform::STANDARD_OUTPUT, client.ending == Ending::detached ? DETACHED_TEXT : SESSION_ENDED_TEXT);
    platform::remove_signal_handlers();
    return 0;
}

} // namespace core
