// The sysop's monitor end to end: a remote session of the built door on a socket pair, played
// by a scripted caller, watched by `vpoker MONITOR` on a pty and by a probe that reads the
// session's monitor socket directly (the local screen exactly as the door holds it).
#include "platform/cp437.h"
#include "platform/file_lock.h"
#include "platform/monitor_protocol.h"
#include "platform/pc_keys.h"
#include "platform/unix_socket.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace test_support;

// Keys as a UTF-8 xterm sends them.
constexpr const char* ALT_H = "\x1bh";
constexpr const char* F5_KEY = "\x1b[15~";
constexpr const char* F8_KEY = "\x1b[19~";
constexpr const char* F10_KEY = "\x1b[21~";
constexpr const char* DETACH = "\x1d";

// How far the clock of the doors (the session and its monitors) moves each time the test waits
// for one of them, or for the probe, and nothing has come.
constexpr std::int64_t STEP_MS = 100;

// A monitor of its own on the session's socket: the frames the door publishes, decoded.
class Probe {
public:
    // With the doors' clock, a wait that finds nothing come steps it: the session publishes a
    // screen a moment of its clock after the caller has had it.
    explicit Probe(const std::string& socket_path, SharedClock* clock = nullptr)
        : socket_(platform::connect_unix(socket_path))
        , clock_(clock)
    {
    }
    bool connected() const { return socket_.valid(); }

    // Reads until the latest frame satisfies the predicate; a wait of 0 takes what has come.
    bool wait_for(const std::function<bool(const platform::Frame&)>& done, int timeout_ms = WAIT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (latest_ && done(*latest_))
                return true;
            pollfd ready { socket_.get(), POLLIN, 0 };
            if (poll(&ready, 1, 0) != 1) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0)
                    return false;
                if (clock_ != nullptr && clock_->takes_steps()) {
                    if (!clock_->step(STEP_MS))
                        return false;
                    continue;
                }
                if (poll(&ready, 1, static_cast<int>(left)) != 1)
                    return false;
            }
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
    // Takes what has arrived, without waiting.
    void poll_now()
    {
        wait_for([](const platform::Frame&) { return false; }, 0);
    }
    bool has_frame() const { return latest_.has_value(); }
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
    SharedClock* clock_ = nullptr;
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

    // The session and its monitors share one clock, which moves only while the test waits for
    // one of them (or for the probe): a step then is taken by each in turn, so once it is
    // answered the session has published what it had and each monitor has drawn it.
    DoorRun door_run()
    {
        DoorRun run;
        run.arguments = { "door.cfg" };
        run.working_directory = directory.path();
        run.line = LineKind::socket_pair;
        run.stepped_clock = true;
        run.step_while_waiting_ms = STEP_MS;
        run.shared_clock = &clock;
        return run;
    }

    DoorRun monitor_run(std::vector<std::pair<std::string, std::string>> environment = {})
    {
        DoorRun run;
        run.arguments = { "MONITOR", directory.path() };
        run.environment = std::move(environment);
        run.line = LineKind::pty;
        run.stepped_clock = true;
        run.step_while_waiting_ms = STEP_MS;
        run.shared_clock = &clock;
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

    // Whatever the monitors went through, the caller still plays: the betting menu comes, and
    // the session quits from the machine with exit code 0.
    static void plays_on_and_quits(DoorProcess& door, CallerTerminal& screen)
    {
        door.send("p");
        ASSERT_TRUE(shows(door, screen, "{I}nsert Coin/{P}lay Credit"));
        door.send("m");
        ASSERT_TRUE(quit_at_the_machine(door));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    }

    // A monitor whose sysop's shell is `script`: once it shows the machine, it asks for the shell.
    struct ShellMonitor {
        explicit ShellMonitor(const DoorRun& run)
            : monitor(run)
            , screen(monitor)
        {
            EXPECT_TRUE(screen.shows("{Q}uit"));
            monitor.send(F5_KEY);
        }
        DoorProcess monitor;
        MonitorScreen screen;
    };
    DoorRun monitor_with_shell(const std::string& script)
    {
        EXPECT_TRUE(tools.write_file("shell", "#!/bin/sh\n" + script));
        chmod(tools.file_path("shell").c_str(), 0700);
        return monitor_run({ { "COMSPEC", tools.file_path("shell") } });
    }

    // The caller draws the machine again after the shell and quits from it with exit code 0.
    static void redraws_and_quits(DoorProcess& door)
    {
        door.send("r");
        ASSERT_TRUE(quit_at_the_machine(door));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    }

    // Declared first, so that it outlives every door of the test.
    SharedClock clock;
    ScratchDirectory directory;
    ScratchDirectory tools;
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

    Probe probe(socket_path(), &clock);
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
    plays_on_and_quits(door, caller);
    EXPECT_FALSE(directory.exists("monitor.sock")) << "the socket goes with the session";
}

TEST_F(Monitor, ChatShowsBothSidesOnBothScreensAndF8SendsTheCallerBack)
{
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    Probe probe(socket_path(), &clock);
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
    // The parting line takes the status line's place: nothing of the screen scrolled away.
    EXPECT_EQ(screen.terminal().row_text(24).substr(0, 22), "The session has ended.");
    probe.wait_for([](const platform::Frame&) { return false; }); // to the end of its stream
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(screen.terminal().row_text(row), frame_row(probe.latest(), row)) << "row " << row;
    EXPECT_FALSE(directory.exists("monitor.sock"));
}

TEST_F(Monitor, F5RunsTheShellOnTheMonitorsTerminalAndTheCallerIsToldBothWays)
{
    SKIP_WHERE_THE_DOOR_CANNOT_FORK();
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    ShellMonitor shell(monitor_with_shell("echo \"SHELL RAN WITH $# ARGUMENTS\"\n"));
    ASSERT_TRUE(door.read_until("Sysop has exited to DOS, please standby ...", WAIT_MS));
    ASSERT_TRUE(shell.monitor.read_until("SHELL RAN WITH 0 ARGUMENTS", WAIT_MS));
    ASSERT_TRUE(door.read_until("Sysop has returned. Thanks for waiting. ", WAIT_MS));
    // The monitor has its terminal back and paints the whole screen again: the machine, drawn
    // again over the shell's last words, and the status line.
    ASSERT_TRUE(shell.screen.until([](const CallerTerminal& terminal) {
        return terminal.contains("{Q}uit") && terminal.contains("ALT-H=Help");
    }));
    redraws_and_quits(door);
    EXPECT_EQ(shell.monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

TEST_F(Monitor, AMonitorThatGoesAwayDuringTheShellEndsIt)
{
    SKIP_WHERE_THE_DOOR_CANNOT_FORK();
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    {
        ShellMonitor shell(monitor_with_shell("echo \"LONG SHELL\"\nexec sleep 60\n"));
        ASSERT_TRUE(shell.monitor.read_until("LONG SHELL", WAIT_MS));
        ASSERT_TRUE(shell.monitor.send_signal(SIGKILL));
        shell.monitor.wait_exit(WAIT_MS);
    }
    ASSERT_TRUE(door.read_until("Sysop has returned. Thanks for waiting. ", WAIT_MS));
    redraws_and_quits(door);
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
    Probe probe(socket_path(), &clock);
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
    plays_on_and_quits(door, caller);
}

// With no local terminal, the monitors are the sysop's whole side: a chat opened from the last
// of them ends when it leaves, whether it detaches or is killed, and the caller plays on
// instead of typing chat text for no one.
TEST_F(Monitor, AChatOpenedFromTheLastMonitorEndsWhenItLeaves)
{
    for (const bool killed : { false, true }) {
        SCOPED_TRACE(killed ? "killed" : "detached");
        DoorProcess door(door_run());
        CallerTerminal caller;
        start_at_the_machine(door, caller);
        {
            DoorProcess monitor(monitor_run());
            MonitorScreen screen(monitor);
            ASSERT_TRUE(screen.shows("{Q}uit"));
            monitor.send(F10_KEY);
            ASSERT_TRUE(shows(door, caller, "Sysop chat active."));
            door.send("hello");
            ASSERT_TRUE(screen.shows("hello"));
            if (killed)
                ASSERT_TRUE(monitor.send_signal(SIGKILL));
            else
                monitor.send(DETACH);
            monitor.wait_exit(WAIT_MS);
        }
        ASSERT_TRUE(door.read_until("\r\nSysop chat ended. ", WAIT_MS));
        ASSERT_TRUE(shows(door, caller, "{Q}uit"));
        plays_on_and_quits(door, caller);
    }
}

TEST_F(Monitor, AMonitorThatNeverReadsIsDroppedAndTheCallerPlaysOn)
{
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    platform::SocketDescriptor stalled = platform::connect_unix(socket_path());
    ASSERT_TRUE(stalled.valid());
    // A monitor that reads: when it has a screen, the door has published that screen, and so
    // has sent it to the stalled monitor or found it still holding bytes it was sent before.
    // The test steps the door's clock itself here, a millisecond at a time.
    Probe probe(socket_path());
    ASSERT_TRUE(probe.connected());
    pollfd hung_up { stalled.get(), POLLRDHUP, 0 };
    auto is_dropped
        = [&] { return poll(&hung_up, 1, 0) == 1 && (hung_up.revents & (POLLHUP | POLLRDHUP)) != 0; };
    // The door publishes a screen a moment of its clock after the caller has had it: the clock
    // is stepped a millisecond at a time until the probe has the screen.
    auto published = [&](const char* text) {
        auto shown = [text](const platform::Frame& frame) { return frame_shows(frame, text); };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (!probe.wait_for(shown, 5))
            if (std::chrono::steady_clock::now() >= deadline || !door.step_clock(1))
                return false;
        return true;
    };
    // The instructions and the machine in turn, each published before the next, and then the
    // door's clock past its patience with a monitor whose socket holds bytes it has not taken:
    // at the first publication after the socket is full and the patience is over, it goes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    bool dropped = false;
    while (!dropped && std::chrono::steady_clock::now() < deadline) {
        door.send("i");
        ASSERT_TRUE(shows(door, caller, "DO YOU WISH TO REVIEW WINNING HANDS AND PAYOFF VALUES? [Y/n]"));
        ASSERT_TRUE(published("DO YOU WISH TO REVIEW WINNING HANDS"));
        door.send("n");
        ASSERT_TRUE(shows(door, caller, "{Q}uit"));
        ASSERT_TRUE(published("{Q}uit"));
        dropped = is_dropped();
        ASSERT_TRUE(door.step_clock(11'000)) << "past the ten seconds of the door's patience";
    }
    int queued = 0;
    ioctl(stalled.get(), FIONREAD, &queued);
    EXPECT_TRUE(dropped) << queued << " bytes wait unread";
    EXPECT_FALSE(door.peer_closed());
    plays_on_and_quits(door, caller);
}

TEST_F(Monitor, WithNoSessionOrNoDirectoryTheMonitorSaysSoInOneLine)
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
    DoorRun run = monitor_run();
    run.arguments = { "MONITOR", directory.file_path("no-such-directory") };
    run.line = LineKind::no_line;
    run.error_output = ErrorOutput::separate;
    DoorProcess monitor(run);
    EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_EQ(monitor.error_text(),
        "vpoker: the directory " + directory.file_path("no-such-directory") + " does not exist\n");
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

// ---- What the monitor trusts ----

// A frame that shows `text` on its first row.
platform::Frame frame_showing(std::string_view text)
{
    platform::Frame frame;
    for (std::size_t column = 0; column < text.size(); ++column)
        frame.at(0, static_cast<int>(column)).character = static_cast<std::uint8_t>(text[column]);
    return frame;
}

// Another process of the test's own user that listens at the door's socket name, as someone who
// can write the directory could: it may hold the node lock itself, sends a screen of its own and
// the shell message when the case says, and reports every key it is sent through a pipe
// (KEYS_END when the monitor says its shell has ended).
class PlantedListener {
public:
    static constexpr std::uint16_t SHELL_ENDED_REPORT = 0xFFFF;
    // refuses: turns the monitor away at once, its reason holding control bytes of every kind.
    enum class Shell { never, at_once, on_f5, refuses };
    static constexpr std::string_view REFUSAL_WITH_CONTROLS = "not \x1b[2Jyou\x9b"
                                                              "2J \xc2\x9b"
                                                              "0m\x07 caf\xc3\xa9";

    PlantedListener(const std::string& directory, bool hold_node_lock, Shell shell)
    {
        int report[2];
        if (pipe(report) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            serve(directory, hold_node_lock, shell, report[1]);
        }
        close(report[1]);
        report_ = platform::FileDescriptor(report[0]);
        listening_ = next_report(WAIT_MS) == LISTENING_REPORT;
    }
    ~PlantedListener()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool listening() const { return listening_; }
    pid_t pid() const { return pid_; }
    // The next report, or nothing within the time.
    std::optional<std::uint16_t> next_report(int timeout_ms)
    {
        pollfd ready { report_.get(), POLLIN, 0 };
        std::uint16_t code = 0;
        if (poll(&ready, 1, timeout_ms) != 1 || read(report_.get(), &code, sizeof code) != sizeof code)
            return std::nullopt;
        return code;
    }

private:
    static constexpr std::uint16_t LISTENING_REPORT = 0xFFFE;

    [[noreturn]] static void serve(const std::string& directory, bool hold_node_lock, Shell shell, int report)
    {
        auto tell = [report](std::uint16_t code) {
            if (write(report, &code, sizeof code) != sizeof code)
                std::_Exit(2);
        };
        if (chdir(directory.c_str()) != 0)
            std::_Exit(2);
        if (hold_node_lock) {
            const int lock = open("doorbusy.fil", O_RDWR | O_CREAT, 0644);
            if (lock < 0 || !platform::try_record_lock(lock))
                std::_Exit(2);
        }
        platform::UnixListener listener;
        if (!listener.listen_at("monitor.sock", true))
            std::_Exit(2);
        tell(LISTENING_REPORT);
        pollfd waiting { listener.fd(), POLLIN, 0 };
        poll(&waiting, 1, -1);
        platform::SocketDescriptor monitor = listener.accept_trusted_peer().peer;
        auto send = [&](const std::string& bytes) { platform::send_some(monitor.get(), bytes); };
        if (shell == Shell::refuses) {
            send(platform::encode_message(platform::MessageKind::REFUSED, REFUSAL_WITH_CONTROLS));
            // The node lock stays held until the monitor has gone: it checks the holder.
            pollfd gone { monitor.get(), POLLIN, 0 };
            poll(&gone, 1, -1);
            std::_Exit(0);
        }
        send(platform::encode_frame_message(frame_showing("PLEASE RETYPE THE SYSOP PASSWORD:"), 0));
        if (shell == Shell::at_once) {
            send(platform::encode_message(platform::MessageKind::SHELL));
            send(platform::encode_frame_message(frame_showing("THE SHELL WAS ASKED FOR"), 0));
        }
        platform::MessageReader reader;
        for (;;) {
            pollfd readable { monitor.get(), POLLIN, 0 };
            poll(&readable, 1, -1);
            char bytes[512];
            const auto got = platform::receive_some(monitor.get(), bytes, sizeof bytes);
            if (got.closed)
                std::_Exit(0);
            reader.feed(std::string_view(bytes, got.bytes));
            while (auto message = reader.next()) {
                if (message->kind == static_cast<std::uint8_t>(platform::MessageKind::SHELL_ENDED))
                    tell(SHELL_ENDED_REPORT);
                if (message->kind != static_cast<std::uint8_t>(platform::MessageKind::KEY))
                    continue;
                const std::uint16_t key = *platform::decode_key_payload(message->payload);
                // The answer goes first: once the test has the report, the monitor has the
                // answer to read, and a step of its clock cannot come between.
                if (key == platform::KEY_F5 && shell == Shell::on_f5)
                    send(platform::encode_message(platform::MessageKind::SHELL));
                tell(key);
            }
        }
    }

    pid_t pid_ = -1;
    platform::FileDescriptor report_;
    bool listening_ = false;
};

// A shell for the monitor that leaves a mark when it runs.
struct MarkingShell {
    MarkingShell()
    {
        tools.write_file("shell", "#!/bin/sh\ntouch \"" + tools.file_path("ran") + "\"\necho SHELL RAN\n");
        chmod(tools.file_path("shell").c_str(), 0700);
    }
    bool ran() const { return tools.exists("ran"); }
    std::string path() const { return tools.file_path("shell"); }
    ScratchDirectory tools;
};

TEST_F(Monitor, AListenerThatDoesNotHoldTheNodeLockIsRefusedBeforeAnythingIsDrawn)
{
    struct Case {
        const char* name;
        bool session_playing; // the real door holds the node lock; the listener took its name
        bool stale_lock_file; // a doorbusy.fil nobody holds
    };
    const Case cases[] = {
        { "no session, no lock file", false, false },
        { "no session, a stale lock file", false, true },
        { "a session playing, its socket replaced", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DoorProcess> door;
        CallerTerminal caller;
        if (c.session_playing) {
            door.emplace(door_run());
            start_at_the_machine(*door, caller);
        }
        if (c.stale_lock_file)
            directory.write_file("doorbusy.fil", "");
        PlantedListener planted(directory.path(), false, PlantedListener::Shell::at_once);
        ASSERT_TRUE(planted.listening());
        MarkingShell shell;
        DoorRun run = monitor_run({ { "COMSPEC", shell.path() } });
        run.error_output = ErrorOutput::separate;
        DoorProcess monitor(run);
        EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_EQ(monitor.error_text(),
            "vpoker: refused: the process listening at " + socket_path() + " (process "
                + std::to_string(planted.pid()) + ", user " + std::to_string(geteuid())
                + ") does not hold the node lock doorbusy.fil; nothing of it is shown\n");
        EXPECT_EQ(printable(monitor.received()), "") << "nothing is drawn";
        EXPECT_FALSE(shell.ran());
        EXPECT_FALSE(planted.next_report(0)) << "no key was sent to it";
        if (door) {
            door->send("r");
            ASSERT_TRUE(quit_at_the_machine(*door));
            EXPECT_EQ(door->wait_exit(WAIT_MS), ExitStatus::with_code(0));
        }
        std::remove(directory.file_path("doorbusy.fil").c_str());
        std::remove(socket_path().c_str());
    }
}

TEST_F(Monitor, TheShellStartsOnlyInAnswerToThisMonitorsOwnF5)
{
    SKIP_WHERE_THE_DOOR_CANNOT_FORK();
    for (const bool f5_typed : { false, true }) {
        SCOPED_TRACE(f5_typed ? "F5 typed at the monitor" : "the shell message unasked");
        // This listener holds the node lock and runs as this user: the monitor shows it.
        PlantedListener session(directory.path(), true,
            f5_typed ? PlantedListener::Shell::on_f5 : PlantedListener::Shell::at_once);
        ASSERT_TRUE(session.listening());
        MarkingShell shell;
        DoorProcess monitor(monitor_run({ { "COMSPEC", shell.path() } }));
        MonitorScreen screen(monitor);
        if (f5_typed) {
            ASSERT_TRUE(screen.shows("PLEASE RETYPE THE SYSOP PASSWORD:"));
            monitor.send(F5_KEY);
            EXPECT_EQ(session.next_report(WAIT_MS), platform::KEY_F5);
            ASSERT_TRUE(monitor.read_until("SHELL RAN", WAIT_MS));
            EXPECT_EQ(session.next_report(WAIT_MS), PlantedListener::SHELL_ENDED_REPORT);
            EXPECT_TRUE(shell.ran());
        } else {
            ASSERT_TRUE(screen.shows("THE SHELL WAS ASKED FOR"));
            // The monitor still has its terminal: a key typed now goes to the session, not to a
            // shell.
            monitor.send("x");
            EXPECT_EQ(session.next_report(WAIT_MS), 'x');
            EXPECT_FALSE(shell.ran());
        }
        monitor.send(DETACH);
        EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
        std::remove(directory.file_path("doorbusy.fil").c_str());
    }
}

// A session's reason for turning the monitor away reaches the sysop's terminal with no control
// character of it, C1 (a lone 0x9B is a CSI to a terminal that takes 8-bit controls) as C0.
TEST_F(Monitor, ARefusalReachesTheSysopWithoutItsControlBytes)
{
    PlantedListener session(directory.path(), true, PlantedListener::Shell::refuses);
    ASSERT_TRUE(session.listening());
    DoorRun run = monitor_run({});
    run.error_output = ErrorOutput::separate;
    DoorProcess monitor(run);
    EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_EQ(monitor.error_text(), "vpoker: not ?[2Jyou?2J ?0m? caf\xc3\xa9\n");
    EXPECT_EQ(printable(monitor.received()), "") << "nothing is drawn";
    std::remove(directory.file_path("doorbusy.fil").c_str());
}

TEST_F(Monitor, ALinkPlantedAtTheSocketsNameLeavesItsTargetAlone)
{
    for (const bool before_the_bind : { true, false }) {
        SCOPED_TRACE(before_the_bind ? "planted before the door starts" : "swapped in after the bind");
        ScratchDirectory elsewhere;
        elsewhere.write_file("precious", "precious\n");
        chmod(elsewhere.file_path("precious").c_str(), 0644);
        auto plant = [&] {
            std::remove(socket_path().c_str());
            ASSERT_EQ(symlink(elsewhere.file_path("precious").c_str(), socket_path().c_str()), 0);
        };
        if (before_the_bind)
            plant();
        DoorProcess door(door_run());
        CallerTerminal caller;
        start_at_the_machine(door, caller);
        if (!before_the_bind)
            plant();
        door.send("r");
        ASSERT_TRUE(quit_at_the_machine(door));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
        struct stat target { };
        ASSERT_EQ(stat(elsewhere.file_path("precious").c_str(), &target), 0);
        EXPECT_EQ(target.st_mode & 0777, 0644U);
        EXPECT_EQ(elsewhere.read_file("precious").value_or(""), "precious\n");
        struct stat link { };
        EXPECT_EQ(lstat(socket_path().c_str(), &link), 0) << "the link itself is not the door's to remove";
        EXPECT_TRUE(S_ISLNK(link.st_mode));
        std::remove(socket_path().c_str());
    }
}

// What /proc says of a process: CPU time in clock ticks, and how often it slept and woke.
struct ProcessCost {
    long cpu_ticks = 0;
    long voluntary_switches = 0;
};

ProcessCost cost_of(pid_t pid)
{
    ProcessCost cost;
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat_line;
    std::getline(stat_file, stat_line);
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    std::istringstream fields(stat_line.substr(stat_line.rfind(')') + 2));
    std::string field;
    for (int index = 1; index <= 13 && fields >> field; ++index)
        if (index == 12 || index == 13)
            cost.cpu_ticks += std::stol(field);
    std::ifstream status_file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status_file, line);)
        if (line.starts_with("voluntary_ctxt_switches:"))
            cost.voluntary_switches = std::stol(line.substr(line.find(':') + 1));
    return cost;
}

TEST_F(Monitor, ConnectionsPastItsDescriptorsLeaveTheDoorNearIdle)
{
    // 64: more connections than the door takes monitors, each one past the eighth turned away;
    // 14: the descriptors run out before the eighth monitor, and accept fails while 80 wait.
    // Under the sanitizers only the first: their runtime needs a pipe of its own to look at
    // memory, and with no descriptor left it reports every object it checks as broken.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int limits[] = { 64 };
#else
    constexpr int limits[] = { 64, 14 };
#endif
    for (const int descriptor_limit : limits) {
        SCOPED_TRACE(descriptor_limit);
        DoorRun run = door_run();
        run.program = "/bin/sh";
        run.arguments = { "-c", "ulimit -n " + std::to_string(descriptor_limit) + " && exec \"$0\" \"$@\"",
            vpoker_binary(), "door.cfg" };
        DoorProcess door(run);
        CallerTerminal caller;
        start_at_the_machine(door, caller);
        std::vector<platform::SocketDescriptor> connections;
        for (int count = 0; count < 80; ++count) {
            platform::SocketDescriptor connection(
                socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path().c_str());
            // A connect the backlog has no room for is not queued; the rest wait.
            if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                connections.push_back(std::move(connection));
        }
        ASSERT_GE(connections.size(), 8U);
        if (descriptor_limit == 64) {
            // The ninth is told why it is turned away.
            platform::MessageReader reader;
            pollfd ready { connections[8].get(), POLLIN, 0 };
            ASSERT_EQ(poll(&ready, 1, WAIT_MS), 1);
            char bytes[512];
            reader.feed(std::string_view(
                bytes, platform::receive_some(connections[8].get(), bytes, sizeof bytes).bytes));
            const auto message = reader.next();
            ASSERT_TRUE(message);
            EXPECT_EQ(message->kind, static_cast<std::uint8_t>(platform::MessageKind::REFUSED));
            EXPECT_NE(message->payload.find("8 monitors"), std::string::npos) << message->payload;
        }
        // A second of the real clock, with twenty of the door's stepped through it a second at
        // a time: a door that spun on its readable listener would use all of it (and answer no
        // step, since it would never wait).
        ASSERT_TRUE(door.step_clock(STEP_MS));
        const ProcessCost before = cost_of(door.pid());
        for (int door_second = 0; door_second < 20; ++door_second) {
            ASSERT_TRUE(door.step_clock(1000));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const ProcessCost after = cost_of(door.pid());
        const long ticks_per_second = sysconf(_SC_CLK_TCK);
        EXPECT_LE(after.cpu_ticks - before.cpu_ticks, ticks_per_second / 10);
        // One wake-up each paused second of the door's clock, and the ticks it needs.
        EXPECT_LE(after.voluntary_switches - before.voluntary_switches, 100);
        // The caller plays on.
        plays_on_and_quits(door, caller);
    }
}

// ---- What a monitor is sent ----

TEST_F(Monitor, AHoldToggleCostsAFewHundredBytesAndTheMonitorFollowsEveryKey)
{
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    Probe probe(socket_path(), &clock);
    ASSERT_TRUE(probe.connected());
    DoorProcess monitor(monitor_run());
    MonitorScreen screen(monitor);
    // After every key: the probe's screen, rebuilt from the changes it was sent, is the caller's
    // above the status line, and the monitor's terminal shows it cell for cell.
    std::size_t caller_total = 0;
    auto follow = [&](const char* key) -> std::size_t {
        const std::size_t probe_bytes = probe.received_bytes();
        const std::size_t caller_bytes = door.received().size();
        door.send(key);
        // Once a step is answered, the door has answered the key and published the screen.
        EXPECT_TRUE(clock.step(STEP_MS));
        // Every key of the sequence changes the screen: the probe is sent something for it.
        EXPECT_TRUE(probe.wait_for([&](const platform::Frame& frame) {
            if (probe.received_bytes() == probe_bytes)
                return false;
            for (int row = 1; row <= 23; ++row)
                if (frame_row(frame, row) != caller.row_text(row))
                    return false;
            return true;
        })) << "key "
            << key;
        EXPECT_TRUE(screen.until([&](const CallerTerminal& terminal) {
            probe.poll_now();
            return difference(terminal, probe.latest()).empty();
        })) << "key "
            << key << ": " << difference(screen.terminal(), probe.latest());
        const std::size_t sent = probe.received_bytes() - probe_bytes;
        caller_total += door.received().size() - caller_bytes;
        return sent;
    };
    // The first answer brings the probe the whole screen; from then on it is sent changes.
    follow("p");
    caller_total = 0;
    std::size_t monitor_total = 0;
    for (const char* key : { "i", "d" })
        monitor_total += follow(key);
    for (const char* key : { "1", "3", "1", "5" }) {
        const std::size_t sent = follow(key);
        EXPECT_LE(sent, 400U) << "hold key " << key << " cost a monitor " << sent << " bytes";
        monitor_total += sent;
    }
    for (const char* key : { "d", "i", "d", "d", "m" })
        monitor_total += follow(key);
    EXPECT_LE(monitor_total, 2 * caller_total)
        << "a monitor was sent " << monitor_total << " bytes for the caller's " << caller_total;
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

TEST_F(Monitor, OnATerminalSmallerThanTheScreenTheStatusLineStaysInSight)
{
    DoorProcess door(door_run());
    CallerTerminal caller;
    start_at_the_machine(door, caller);
    DoorRun run = monitor_run();
    run.pty_rows = 24;
    DoorProcess monitor(run);
    MonitorScreen screen(monitor);
    ASSERT_TRUE(monitor.read_until("vpoker: this terminal is 80 x 24, smaller than 80 x 25: the top left and "
                                   "the status line are shown.",
        WAIT_MS));
    // The status line's two rows are the terminal's last two, the machine's top above them.
    ASSERT_TRUE(screen.until([&](const CallerTerminal& terminal) {
        return terminal.row_text(1) == caller.row_text(1)
            && terminal.row_text(23).find("Test Caller") != std::string::npos
            && terminal.row_text(24).substr(45, 10) == "ALT-H=Help";
    })) << screen.terminal().row_text(23)
        << "\n"
        << screen.terminal().row_text(24);
    EXPECT_EQ(screen.terminal().row_text(22), caller.row_text(22));
    door.send("r");
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    // The parting line takes the status line's place; the machine's rows stay where they were.
    ASSERT_TRUE(screen.shows("The session has ended."));
    EXPECT_EQ(screen.terminal().row_text(23).substr(0, 22), "The session has ended.");
}

} // namespace
