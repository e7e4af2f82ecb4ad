// The sysop's monitor end to end: a remote session of the built door on a socket pair, played
// by a scripted caller, watched by `vpoker MONITOR` on a pty and by a probe that reads the
// session's monitor socket directly (the local screen exactly as the door holds it).
#include "platform/cp437.h"
#include "platform/monitor_protocol.h"
#include "platform/unix_socket.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace test_support;

constexpr int WAIT_MS = 20000;
// Keys as a UTF-8 xterm sends them.
constexpr const char* ALT_H = "\x1bh";
constexpr const char* F5_KEY = "\x1b[15~";
constexpr const char* F8_KEY = "\x1b[19~";
constexpr const char* F10_KEY = "\x1b[21~";
constexpr const char* DETACH = "\x1d";

// A monitor of its own on the session's socket: the frames the door publishes, decoded.
class Probe {
public:
    explicit Probe(const std::string& socket_path)
        : socket_(platform::connect_unix(socket_path))
    {
    }
    bool connected() const { return socket_.valid(); }

    // Reads until the latest frame satisfies the predicate.
    bool wait_for(const std::function<bool(const platform::Frame&)>& done, int timeout_ms = WAIT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (latest_ && done(*latest_))
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd ready { socket_.get(), POLLIN, 0 };
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) != 1)
                return false;
            char bytes[8192];
            const auto got = platform::receive_some(socket_.get(), bytes, sizeof bytes);
            if (got.closed)
                return false;
            received_bytes_ += got.bytes;
            reader_.feed(std::string_view(bytes, got.bytes));
            while (auto message = reader_.next())
                take(*message);
        }
    }
    const platform::Frame& latest() const { return *latest_; }
    // Everything the door has sent this probe so far.
    std::size_t received_bytes() const { return received_bytes_; }

private:
    void take(const platform::Message& message)
    {
        if (message.kind == static_cast<std::uint8_t>(platform::MessageKind::FRAME)) {
            latest_ = platform::decode_frame_payload(message.payload)->frame;
        } else if (message.kind == static_cast<std::uint8_t>(platform::MessageKind::CHANGES)) {
            ASSERT_TRUE(latest_) << "changes before any screen";
            auto changed = platform::apply_changes_payload(*latest_, message.payload);
            ASSERT_TRUE(changed) << "changes that do not fit the screen";
            latest_ = changed->frame;
        }
    }

    platform::SocketDescriptor socket_;
    platform::MessageReader reader_;
    std::optional<platform::Frame> latest_;
    std::size_t received_bytes_ = 0;
};

// Row 1-25 of a frame as the characters it shows, in UTF-8.
std::string frame_row(const platform::Frame& frame, int row)
{
    std::string text;
    for (int column = 0; column < platform::SCREEN_COLUMNS; ++column)
        platform::append_utf8(text, platform::cp437_display_code_point(frame.at(row - 1, column).character));
    return text;
}

bool frame_shows(const platform::Frame& frame, std::string_view text)
{
    for (int row = 1; row <= platform::SCREEN_ROWS; ++row)
        if (frame_row(frame, row).find(text) != std::string::npos)
            return true;
    return false;
}

// The colours a UTF-8 terminal shows for a PC attribute, as the renderer sends them.
CellColour colour_of(std::uint8_t attribute)
{
    // The PC's colour order (blue before red) against the terminal's.
    constexpr int ANSI_OF_PC[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
    CellColour colour;
    colour.foreground = ANSI_OF_PC[attribute & 0x07] + ((attribute & 0x08) != 0 ? 8 : 0);
    colour.background = ANSI_OF_PC[(attribute >> 4) & 0x07];
    colour.blink = (attribute & 0x80) != 0;
    return colour;
}

CellColour without_defaults(CellColour colour)
{
    if (colour.foreground < 0)
        colour.foreground = 7;
    if (colour.background < 0)
        colour.background = 0;
    return colour;
}

// A blank shows only its background, and the renderer sends no more than what shows.
bool blank(std::uint8_t character)
{
    return character == ' ' || character == 0 || character == 0xFF;
}

// Empty when the monitor's terminal shows the frame cell for cell; else the first difference.
std::string difference(const CallerTerminal& terminal, const platform::Frame& frame)
{
    for (int row = 1; row <= platform::SCREEN_ROWS; ++row) {
        if (terminal.row_text(row) != frame_row(frame, row))
            return "row " + std::to_string(row) + ": \"" + terminal.row_text(row) + "\" against \""
                + frame_row(frame, row) + "\"";
        for (int column = 1; column <= platform::SCREEN_COLUMNS; ++column) {
            const platform::Cell cell = frame.at(row - 1, column - 1);
            CellColour shown = without_defaults(terminal.colour_at(row, column));
            CellColour expected = colour_of(cell.attribute);
            if (blank(cell.character)) {
                shown.foreground = expected.foreground;
                shown.blink = expected.blink;
            }
            if (shown != expected)
                return "colour at " + std::to_string(row) + "," + std::to_string(column) + ": "
                    + describe(shown) + " against " + describe(expected);
        }
    }
    return "";
}

// The monitor's pty, read through a UTF-8 terminal.
class MonitorScreen {
public:
    explicit MonitorScreen(DoorProcess& monitor)
        : monitor_(monitor)
    {
    }
    ::testing::AssertionResult until(
        const std::function<bool(const CallerTerminal&)>& done, int timeout_ms = WAIT_MS)
    {
        return monitor_.read_until(
            [&](std::string_view received) {
                terminal_.feed_utf8(received.substr(fed_));
                fed_ = received.size();
                return done(terminal_);
            },
            timeout_ms);
    }
    ::testing::AssertionResult shows(const std::string& text)
    {
        return until([&](const CallerTerminal& terminal) { return terminal.contains(text); });
    }
    const CallerTerminal& terminal() const { return terminal_; }

private:
    DoorProcess& monitor_;
    CallerTerminal terminal_;
    std::size_t fed_ = 0;
};

class Monitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory.write_file("door.cfg", "Vorlane Poker\nDOOR.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n");
        copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS");
    }

    DoorRun door_run() const
    {
        DoorRun run;
        run.arguments = { "door.cfg" };
        run.environment = { { "VPOKER_CLOCK_SCALE", "20" } };
        run.working_directory = directory.path();
        run.line = LineKind::socket_pair;
        return run;
    }

    DoorRun monitor_run(std::vector<std::pair<std::string, std::string>> environment = {}) const
    {
        DoorRun run;
        run.arguments = { "MONITOR", directory.path() };
        run.environment = std::move(environment);
        run.line = LineKind::pty;
        return run;
    }

    std::string socket_path() const { return directory.file_path("monitor.sock"); }

    static ::testing::AssertionResult shows(
        DoorProcess& door, CallerTerminal& screen, const std::string& text)
    {
        return door.read_until([&](std::string_view) { return screen.contains(text); }, WAIT_MS);
    }

    // The caller's door, playing and at the machine's main menu.
    void start_at_the_machine(DoorProcess& door, CallerTerminal& screen)
    {
        ASSERT_TRUE(door.started()) << door.start_error();
        door.attach_terminal(&screen);
        ASSERT_TRUE(shows(door, screen, "{Q}uit"));
    }

    ScratchDirectory directory;
};

TEST_F(Monitor, ShowsTheLocalScreenCellForCellWithTheStatusLineAndAltHShowsTheKeyHelp)
{
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    struct stat socket_file { };
    ASSERT_EQ(stat(socket_path().c_str(), &socket_file), 0);
    EXPECT_TRUE(S_ISSOCK(socket_file.st_mode));
    EXPECT_EQ(socket_file.st_mode & 0777, 0600U);

    Probe probe(socket_path());
    ASSERT_TRUE(probe.connected());
    DoorProcess monitor(monitor_run());
    ASSERT_TRUE(monitor.started()) << monitor.start_error();
    MonitorScreen screen(monitor);
    ASSERT_TRUE(probe.wait_for([](const platform::Frame& frame) { return frame_shows(frame, "{Q}uit"); }));
    // The mirror above the status line is the caller's machine, and the monitor shows the
    // whole local screen, status line included, as the door holds it.
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(frame_row(probe.latest(), row), caller.row_text(row)) << "row " << row;
    EXPECT_NE(frame_row(probe.latest(), 24).find("Test Caller"), std::string::npos)
        << frame_row(probe.latest(), 24);
    EXPECT_EQ(frame_row(probe.latest(), 25).substr(45, 10), "ALT-H=Help");
    ASSERT_TRUE(screen.until([&](const CallerTerminal& terminal) {
        return difference(terminal, probe.latest()).empty();
    })) << difference(screen.terminal(), probe.latest());

    monitor.send(ALT_H);
    ASSERT_TRUE(probe.wait_for([](const platform::Frame& frame) {
        return frame_row(frame, 24).find(" Alt ->  N=Next X=DOS H=Com port status") != std::string::npos;
    }));
    EXPECT_NE(frame_row(probe.latest(), 25).find("F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat"),
        std::string::npos);
    ASSERT_TRUE(screen.until([&](const CallerTerminal& terminal) {
        return difference(terminal, probe.latest()).empty();
    })) << difference(screen.terminal(), probe.latest());

    // Ctrl-] leaves the session playing.
    monitor.send(DETACH);
    EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_NE(monitor.received().find("Detached; the session goes on."), std::string::npos);
    door.send("p");
    ASSERT_TRUE(shows(door, caller, "{I}nsert Coin/{P}lay Credit"));
    door.send("m");
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_FALSE(directory.exists("monitor.sock")) << "the socket goes with the session";
}

TEST_F(Monitor, ChatShowsBothSidesOnBothScreensAndF8SendsTheCallerBack)
{
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    DoorProcess monitor(monitor_run());
    MonitorScreen screen(monitor);
    ASSERT_TRUE(screen.shows("{Q}uit"));

    monitor.send(F10_KEY);
    ASSERT_TRUE(shows(door, caller, "Press (ESC) to end chat mode. Sysop chat active."));
    ASSERT_TRUE(screen.shows("Sysop chat active."));
    door.send("hello");
    ASSERT_TRUE(screen.shows("hello"));
    monitor.send(" sysop here");
    ASSERT_TRUE(shows(door, caller, "hello sysop here"));
    ASSERT_TRUE(screen.shows("hello sysop here"));
    // A lone ESC at the monitor ends the chat; the caller's ESC would not.
    monitor.send("\x1b");
    // The chat's last words, then the machine drawn again over them.
    ASSERT_TRUE(door.read_until("\r\nSysop chat ended. ", WAIT_MS));
    ASSERT_TRUE(shows(door, caller, "{Q}uit"));

    monitor.send(F8_KEY);
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_NE(door.received().find("Sysop has requested your return to the board..."), std::string::npos);
    // The session's end ends the monitor, with the last screen standing above its parting line.
    EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    ASSERT_TRUE(screen.shows("The session has ended."));
    EXPECT_TRUE(screen.terminal().contains("Sysop has requested your return to the board..."));
    EXPECT_FALSE(directory.exists("monitor.sock"));
}

TEST_F(Monitor, F5RunsTheShellOnTheMonitorsTerminalAndTheCallerIsToldBothWays)
{
    ScratchDirectory tools;
    ASSERT_TRUE(tools.write_file("shell", "#!/bin/sh\necho \"SHELL RAN WITH $# ARGUMENTS\"\n"));
    chmod(tools.file_path("shell").c_str(), 0700);
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    DoorProcess monitor(monitor_run({ { "COMSPEC", tools.file_path("shell") } }));
    MonitorScreen screen(monitor);
    ASSERT_TRUE(screen.shows("{Q}uit"));

    monitor.send(F5_KEY);
    ASSERT_TRUE(door.read_until("Sysop has exited to DOS, please standby ...", WAIT_MS));
    ASSERT_TRUE(monitor.read_until("SHELL RAN WITH 0 ARGUMENTS", WAIT_MS));
    ASSERT_TRUE(door.read_until("Sysop has returned. Thanks for waiting. ", WAIT_MS));
    // The monitor has its terminal back and paints the whole screen again: the machine, drawn
    // again over the shell's last words, and the status line.
    ASSERT_TRUE(screen.until([](const CallerTerminal& terminal) {
        return terminal.contains("{Q}uit") && terminal.contains("ALT-H=Help");
    }));
    door.send("r");
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

TEST_F(Monitor, AMonitorThatGoesAwayDuringTheShellEndsIt)
{
    ScratchDirectory tools;
    ASSERT_TRUE(tools.write_file("shell", "#!/bin/sh\necho \"LONG SHELL\"\nexec sleep 60\n"));
    chmod(tools.file_path("shell").c_str(), 0700);
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    {
        DoorProcess monitor(monitor_run({ { "COMSPEC", tools.file_path("shell") } }));
        MonitorScreen screen(monitor);
        ASSERT_TRUE(screen.shows("{Q}uit"));
        monitor.send(F5_KEY);
        ASSERT_TRUE(monitor.read_until("LONG SHELL", WAIT_MS));
        ASSERT_TRUE(monitor.send_signal(SIGKILL));
        monitor.wait_exit(WAIT_MS);
    }
    ASSERT_TRUE(door.read_until("Sysop has returned. Thanks for waiting. ", WAIT_MS));
    door.send("r");
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

// In a child: becomes nobody and connects to the socket. Exit 10: the connect was refused by the
// file's mode; 20: connected, and the door closed the connection without a byte; 30 otherwise.
int connect_as_another_user(const std::string& socket_path)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            std::_Exit(3);
        platform::SocketDescriptor connection = platform::connect_unix(socket_path);
        if (!connection.valid())
            std::_Exit(errno == EACCES ? 10 : 30);
        pollfd ready { connection.get(), POLLIN, 0 };
        if (poll(&ready, 1, WAIT_MS) != 1)
            std::_Exit(31);
        char byte = 0;
        std::_Exit(read(connection.get(), &byte, 1) == 0 ? 20 : 32);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Monitor, APeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    ASSERT_EQ(chmod(directory.path().c_str(), 0711), 0);
    EXPECT_EQ(connect_as_another_user(socket_path()), 10) << "the socket file is the door user's alone";
    // Even with the file opened to everyone, the door's own check turns the stranger away.
    ASSERT_EQ(chmod(socket_path().c_str(), 0666), 0);
    EXPECT_EQ(connect_as_another_user(socket_path()), 20);
    Probe probe(socket_path());
    EXPECT_TRUE(probe.wait_for([](const platform::Frame& frame) { return frame_shows(frame, "{Q}uit"); }))
        << "root is let in";
    door.send("r");
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

TEST_F(Monitor, AMonitorKilledMidSessionLeavesTheSessionPlaying)
{
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    {
        DoorProcess monitor(monitor_run());
        MonitorScreen screen(monitor);
        ASSERT_TRUE(screen.shows("{Q}uit"));
        monitor.send(F10_KEY);
        ASSERT_TRUE(shows(door, caller, "Sysop chat active."));
        monitor.send("\x1b");
        ASSERT_TRUE(door.read_until("\r\nSysop chat ended. ", WAIT_MS));
        ASSERT_TRUE(shows(door, caller, "{Q}uit"));
        ASSERT_TRUE(monitor.send_signal(SIGKILL));
        monitor.wait_exit(WAIT_MS);
    }
    door.send("r");
    ASSERT_TRUE(shows(door, caller, "{Q}uit"));
    door.send("p");
    ASSERT_TRUE(shows(door, caller, "{I}nsert Coin/{P}lay Credit"));
    door.send("m");
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

TEST_F(Monitor, AMonitorThatNeverReadsIsDroppedAndTheCallerPlaysOn)
{
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    platform::SocketDescriptor stalled = platform::connect_unix(socket_path());
    ASSERT_TRUE(stalled.valid());
    // Hands of play: many screens, none of them read by the stalled monitor, until its socket
    // holds all it can and the door lets it go while the caller still plays.
    pollfd hung_up { stalled.get(), POLLRDHUP, 0 };
    auto is_dropped
        = [&] { return poll(&hung_up, 1, 0) == 1 && (hung_up.revents & (POLLHUP | POLLRDHUP)) != 0; };
    door.send("p");
    ASSERT_TRUE(shows(door, caller, "{I}nsert Coin/{P}lay Credit"));
    bool dropped = false;
    for (int hand = 0; hand < 60 && !dropped; ++hand) {
        SCOPED_TRACE(hand);
        door.send("i");
        ASSERT_TRUE(
            door.read_until([&](std::string_view) { return caller.cp437_row(18)[25] == '1'; }, WAIT_MS));
        door.send("d");
        ASSERT_TRUE(shows(door, caller, "Hold Cards - {1}"));
        door.send("d");
        ASSERT_TRUE(shows(door, caller, "{I}nsert Coin/{P}lay Credit"));
        dropped = is_dropped();
    }
    for (int round = 0; round < 200 && !dropped; ++round) {
        door.read_available(50);
        dropped = is_dropped();
    }
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(door.peer_closed());
    door.send("m");
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

TEST_F(Monitor, WithNoSessionTheMonitorSaysSoInOneLine)
{
    for (const bool stale_socket : { false, true }) {
        SCOPED_TRACE(stale_socket);
        if (stale_socket) {
            // A socket file nobody listens on, as a killed door leaves it.
            platform::UnixListener listener;
            ASSERT_TRUE(listener.listen_at(socket_path(), false));
            platform::SocketDescriptor kept(dup(listener.fd()));
            listener.remove_file();
            (void)kept;
            ASSERT_TRUE(platform::UnixListener().listen_at(socket_path(), false));
        }
        DoorRun run = monitor_run();
        run.line = LineKind::no_line;
        run.error_output = ErrorOutput::separate;
        DoorProcess monitor(run);
        EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_EQ(monitor.error_text(), "vpoker: no session is playing in " + directory.path() + "\n");
    }
}

TEST_F(Monitor, TheStaleSocketOfAKilledDoorIsReplacedByTheNextSession)
{
    {
        DoorProcess killed(door_run());
        CallerTerminal caller;
        start_at_the_machine(killed, caller);
        ASSERT_TRUE(directory.exists("monitor.sock"));
        ASSERT_TRUE(killed.send_signal(SIGKILL));
        killed.wait_exit(WAIT_MS);
    }
    ASSERT_TRUE(directory.exists("monitor.sock"));
    ASSERT_TRUE(directory.exists("doorbusy.fil"));

    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    DoorProcess monitor(monitor_run());
    MonitorScreen screen(monitor);
    ASSERT_TRUE(screen.shows("{Q}uit"));
    door.send("r");
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_FALSE(directory.exists("monitor.sock"));
}

} // namespace
