// Runs the built door (or any program) as a BBS would: a child process whose standard input
// and output are the caller's line, a pty or a socket, while the test plays the caller.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <termios.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"
#include "support/wait_limit.h"

namespace test_support {

class CallerTerminal;
class DoorProcess;

// One clock for several stepped doors, as the doors on the nodes of one machine share its
// clock: every step the test takes while it waits for any one of them is taken by each of them
// in turn, and a round ends only once every door has answered. A door busy with work that takes
// real time (a save holding the data files' lock) answers only when it is done, so the others'
// clocks wait for it: a lock wait of one door is bounded by the time its holder takes, as on a
// real clock, and never runs out while the holder's clock stands still.
class SharedClock {
public:
    // Steps every door that still takes steps by `milliseconds`; false if one failed to answer
    // while it still runs.
    ::testing::AssertionResult step(std::int64_t milliseconds);
    // Whether a door still takes the steps: once none does, a wait for them is a wait of real
    // time.
    bool takes_steps() const;

private:
    friend class DoorProcess;
    std::vector<DoorProcess*> doors_;
};

// The path of the built door program (in a cross build, a script that runs it through the
// emulator).
std::string vpoker_binary();
// True when the built door runs under an emulator (a cross build's tests under qemu-user).
bool door_runs_emulated();
// Under qemu-user the child of a dynamically linked program after fork() does not run right,
// and the door ships dynamically linked: a test of the door's own child (the sysop's shell)
// is skipped there, and says why.
#define SKIP_WHERE_THE_DOOR_CANNOT_FORK()     \
    if (::test_support::door_runs_emulated()) \
    GTEST_SKIP() << "the door's child after fork() does not run under qemu-user"
// True when the unprivileged user (uid 65534, as the tests that need an unreadable file run
// the door) can start the built door: not where a folder on its path is closed to other
// users, which a cross build's door meets too, since its emulator must read the program.
bool unprivileged_user_can_start_the_door();
#define SKIP_WHERE_NOBODY_CANNOT_START_THE_DOOR()                                \
    if (!::test_support::unprivileged_user_can_start_the_door())                 \
    GTEST_SKIP() << "uid 65534 cannot start " << ::test_support::vpoker_binary() \
                 << ": a folder on its path is closed to other users"

enum class LineKind {
    // An AF_UNIX stream socket pair, as a telnet server hands a native door its connection.
    socket_pair,
    // A pty; the child gets the slave as its controlling terminal, in the kernel's cooked mode
    // unless raw_pty is set, as a BBS leaves it.
    pty,
    // No caller: standard input is /dev/null and standard output a pipe the test reads.
    no_line,
};

enum class ErrorOutput {
    // Standard error is the line too, as with a BBS that redirects both.
    line,
    // A pipe of its own, read into error_text().
    separate,
    // The test's own standard error, to watch a run by hand.
    inherit,
};

// How to start the program.
struct DoorRun {
    std::string program = vpoker_binary();
    std::vector<std::string> arguments;
    // Added to (or replacing in) the test's environment, e.g. {"VPOKER_CLOCK_START", "2026-03-07T21:30:00"}.
    std::vector<std::pair<std::string, std::string>> environment;
    bool inherit_environment = true;
    // Empty: the test's own working directory.
    std::string working_directory;
    LineKind line = LineKind::pty;
    ErrorOutput error_output = ErrorOutput::line;
    bool raw_pty = false;
    // The door's clock stands still and moves only by step_clock (VPOKER_CLOCK_STEPS names the
    // child's end of a socket the test writes the steps to).
    bool stepped_clock = false;
    // With a stepped clock: every wait of the test for the door's bytes (read_until) or its
    // exit (wait_exit) steps the clock this many milliseconds at a time, each step once the
    // door has done what the one before brought: its pauses pass while the test waits for what
    // comes after them, in steps the door answers, however loaded the machine. 0: only the
    // test's own steps move it.
    std::int64_t step_while_waiting_ms = 0;
    // With a stepped clock: the clock this door shares with others (which must outlive it);
    // its steps while waiting are then steps of that clock. Null: a clock of its own.
    SharedClock* shared_clock = nullptr;
    int pty_rows = 25;
    int pty_columns = 80;
};

// How the child ended.
struct ExitStatus {
    bool exited = false; // by exit(), with `code`
    int code = -1;
    int signal = 0; // the signal that ended it
    bool timed_out = false; // it outlived the wait and was killed
    bool operator==(const ExitStatus&) const = default;

    static ExitStatus with_code(int code) { return ExitStatus { true, code, 0, false }; }
    static ExitStatus by_signal(int signal) { return ExitStatus { false, -1, signal, false }; }
};
std::ostream& operator<<(std::ostream& stream, const ExitStatus& status);

// Bytes with controls and non-ASCII shown as escapes ("\e[2J", "\r\n", "\xC9"), for messages.
std::string printable(std::string_view bytes);

class DoorProcess {
public:
    // Starts the child and returns once it has exec'd (or failed to); see started().
    explicit DoorProcess(const DoorRun& run);
    // A child still running is killed; a test that wanted its exit status has waited for it.
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    bool started() const { return pid_ > 0 && start_error_.empty(); }
    const std::string& start_error() const { return start_error_; }
    pid_t pid() const { return pid_; }

    // Every byte received from the line is also fed to this terminal (nullptr to stop).
    void attach_terminal(CallerTerminal* terminal) { terminal_ = terminal; }

    // The caller types: writes all the bytes, waiting at most a few seconds for room.
    bool send(std::string_view bytes);
    // Waits until the child has read every byte sent so far (on a socket pair line), reading its
    // output meanwhile: what is sent next reaches it in a read of its own.
    ::testing::AssertionResult wait_until_read(int timeout_ms);

    // Waits up to timeout_ms for bytes and returns those that have arrived (empty if none).
    std::string read_available(int timeout_ms);
    // Reads until nothing has arrived for quiet_ms, or timeout_ms has passed; returns what came.
    std::string read_until_quiet(int quiet_ms, int timeout_ms);
    // Reads until `text` turns up after the end of the previous match (the first call searches
    // from the start), then moves the match point past it.
    ::testing::AssertionResult read_until(std::string_view text, int timeout_ms);
    // Reads until the predicate, given everything received so far, holds.
    ::testing::AssertionResult read_until(
        const std::function<bool(std::string_view received)>& done, int timeout_ms);

    // Everything received from the line so far.
    const std::string& received() const { return received_; }
    // Standard error, when it has a pipe of its own.
    const std::string& error_text();
    // A pty line's settings as the child found them, and as they are now (read through the
    // master, which stays open after the child ends until close_line); nothing on other lines.
    const std::optional<termios>& pty_settings_at_start() const { return pty_settings_at_start_; }
    std::optional<termios> pty_settings_now() const;
    // The line was closed from the child's side (it exited or closed its output).
    bool peer_closed() const { return peer_closed_; }

    // With a stepped clock: moves the door's clock on by `milliseconds` and waits, reading the
    // line meanwhile, until the door has done what the step brought and waits again; what it
    // sent the caller by then is in received(). Fails when the door does not answer within the
    // wait limit; a door that has ended (or stopped taking steps) answers no more, which
    // door_took_steps() then says.
    ::testing::AssertionResult step_clock(std::int64_t milliseconds);
    // Steps the clock `step_ms` at a time until `text` turns up after the end of the previous
    // match, as read_until does, or the door ends; at most timeout_ms of the test's own time.
    ::testing::AssertionResult step_clock_until(std::string_view text, std::int64_t step_ms, int timeout_ms);
    ::testing::AssertionResult step_clock_until(
        const std::function<bool(std::string_view received)>& done, std::int64_t step_ms, int timeout_ms);
    // Steps the clock `step_ms` at a time until the door has ended, and its exit status.
    ExitStatus step_clock_until_exit(std::int64_t step_ms, int timeout_ms);
    // False once the door has closed its end of the steps (it ended, or refused a step).
    bool door_took_steps() const { return steps_fd_ >= 0 && !steps_closed_; }

    // The caller hangs up: our end of the line is closed (for a pty, the master).
    void close_line();
    bool send_signal(int signal);

    // Waits up to timeout_ms for the child to end, reading the line meanwhile so that it
    // cannot block on output. On time-out the child is killed with SIGKILL and the test fails.
    ExitStatus wait_exit(int timeout_ms);
    // The same wait as a BBS that relays a pty only while its door runs: the line is read in
    // passes of at most pass_ms, and the moment the child is seen to have ended reading stops,
    // whatever is still in the line left unread (a relay's loop that asks after its child
    // before each read). received() then holds what such a BBS passed on to its caller. With
    // steps while waiting, each pass is a step of the clock, and the line is read only after
    // the door has answered it.
    ExitStatus wait_exit_relaying_while_running(int pass_ms, int timeout_ms);

private:
    void start(const DoorRun& run);
    // The steps of start() after fork, in the parent: keep the line, the error pipe and a pidfd,
    // then wait until the child has exec'd or reported why it could not.
    void take_the_parent_side(pid_t pid, int line_fd, int error_fd);
    void await_exec(int report_fd, const std::string& program);
    // One poll of the line and the error pipe for at most timeout_ms; returns the line bytes read.
    std::size_t pump(int timeout_ms, int extra_fd = -1);
    // A wait of read_until for more bytes: a pump, or with steps while waiting, the bytes that
    // have come and otherwise one step of the clock.
    void wait_for_bytes(int timeout_ms);
    // A step while waiting: of the shared clock when there is one, else of this door's own.
    void step_while_waiting();
    // A step of the clock and the wait for its answer, reading the line meanwhile or not.
    ::testing::AssertionResult take_step(std::int64_t milliseconds, bool read_the_line);
    std::size_t drain_line();
    void drain_errors();
    bool reap(int options);
    // A child that outlived its wait: killed and reaped, the wait failed with what it last sent
    // (when the line is read to the end) or without.
    ExitStatus kill_for_outliving(int timeout_ms, bool read_the_line);
    void kill_all();
    ::testing::AssertionResult unmatched(std::string_view what, int timeout_ms) const;
    // Before a wait fails on a line the child closed: reaps the child if it ends soon after, so
    // that the failure says how it ended.
    void note_how_a_closed_line_ended();

    pid_t pid_ = -1;
    int line_fd_ = -1;
    int error_fd_ = -1;
    int pidfd_ = -1;
    int steps_fd_ = -1; // our end of the clock's steps, with a stepped clock
    bool steps_closed_ = false;
    std::int64_t step_while_waiting_ms_ = 0;
    SharedClock* shared_clock_ = nullptr;
    LineKind line_kind_ = LineKind::pty;
    std::string start_error_;
    std::string received_;
    std::string error_text_;
    std::size_t match_end_ = 0;
    bool peer_closed_ = false;
    bool reaped_ = false;
    ExitStatus exit_status_;
    CallerTerminal* terminal_ = nullptr;
    std::optional<termios> pty_settings_at_start_;
};

} // namespace test_support
