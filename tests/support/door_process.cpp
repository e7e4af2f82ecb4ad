// Starting a program with a caller's line on its standard input and output, reading what it
// sends without ever blocking past a bound, and collecting its exit.
#include "support/door_process.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/caller_terminal.h"

extern char** environ;

#ifndef VPOKER_BINARY
#error "VPOKER_BINARY must name the built door program"
#endif

namespace test_support {

namespace {

// How long send() waits for the child to make room before it gives up.
constexpr int SEND_PATIENCE_MS = 5000;
// How long the constructor waits for the child to reach exec.
constexpr int EXEC_PATIENCE_MS = 10000;
// Without a pidfd, how often wait_exit() looks at the child.
constexpr int EXIT_CHECK_INTERVAL_MS = 10;
// How long a failing wait gives a child that has closed its line to end, for its exit status.
constexpr int CLOSED_LINE_EXIT_WAIT_MS = 500;
// Where the child moves the line's descriptors before it puts them at 0, 1 and 2.
constexpr int FIRST_SPARE_DESCRIPTOR = 10;
// Where the child finds its end of the clock's steps.
constexpr int CLOCK_STEPS_DESCRIPTOR = 3;
// How much of the received bytes a failure message shows.
constexpr std::size_t MESSAGE_TAIL_BYTES = 2000;

using Clock = std::chrono::steady_clock;

// What the child reports through the exec pipe when it cannot get as far as the program.
struct ChildFailure {
    int stage;
    int error_number;
};

enum ChildStage : int {
    STAGE_CONTROLLING_TERMINAL = 1,
    STAGE_DUPLICATE,
    STAGE_CHANGE_DIRECTORY,
    STAGE_EXECUTE,
};

const char* stage_text(int stage)
{
    switch (stage) {
    case STAGE_CONTROLLING_TERMINAL:
        return "take the pty as controlling terminal for";
    case STAGE_DUPLICATE:
        return "connect the line to";
    case STAGE_CHANGE_DIRECTORY:
        return "change to the working directory of";
    default:
        return "execute";
    }
}

int milliseconds_until(Clock::time_point deadline)
{
    // Rounded up, so that a wait is never cut short of its deadline.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, remaining));
}

Clock::time_point deadline_after(int timeout_ms)
{
    return Clock::now() + std::chrono::milliseconds(timeout_ms);
}

void close_descriptor(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void set_non_blocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
void set_close_on_exec(int fd)
{
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

std::string resolve_program(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(program, error);
        return error ? program : absolute.string();
    }
    const char* search_path = std::getenv("PATH");
    std::string_view directories = search_path != nullptr ? search_path : "/usr/bin:/bin";
    while (!directories.empty()) {
        const std::size_t separator = directories.find(':');
        const std::string candidate = std::string(directories.substr(0, separator)) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (separator == std::string_view::npos) {
            break;
        }
        directories.remove_prefix(separator + 1);
    }
    return program;
}

std::vector<std::string> build_environment(const DoorRun& run)
{
    std::vector<std::string> entries;
    auto replaced = [&run](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        return std::any_of(run.environment.begin(), run.environment.end(),
            [name](const auto& addition) { return addition.first == name; });
    };
    if (run.inherit_environment) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!replaced(*entry)) {
                entries.emplace_back(*entry);
            }
        }
    }
    for (const auto& [name, value] : run.environment) {
        entries.push_back(name + "=" + value);
    }
    if (run.stepped_clock) {
        std::erase_if(
            entries, [](const std::string& entry) { return entry.starts_with("VPOKER_CLOCK_STEPS="); });
        entries.push_back("VPOKER_CLOCK_STEPS=" + std::to_string(CLOCK_STEPS_DESCRIPTOR));
    }
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void report_and_leave(int report_fd, int stage)
{
    const ChildFailure failure { stage, errno };
    [[maybe_unused]] const ssize_t written = write(report_fd, &failure, sizeof failure);
    _exit(127);
}

void connect_descriptor(int report_fd, int fd, int target)
{
    if (fd == target) {
        // dup2 onto itself would leave close-on-exec as it is.
        if (fcntl(fd, F_SETFD, 0) < 0) {
            report_and_leave(report_fd, STAGE_DUPLICATE);
        }
    } else if (dup2(fd, target) < 0) {
        report_and_leave(report_fd, STAGE_DUPLICATE);
    }
}

// The child starts with default signal dispositions and nothing blocked, whatever the test
// runner had, so that a hang-up or a signal acts on it as it would under a BBS.
void reset_signals()
{
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);
    struct sigaction default_action { };
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        sigaction(signal_number, &default_action, nullptr);
    }
}

// Descriptors the test process holds for other reasons must not leak into the door.
void close_other_descriptors_on_exec()
{
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    for (int fd = 3; fd < 1024; ++fd) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

} // namespace

std::string vpoker_binary()
{
    return VPOKER_BINARY;
}

bool door_runs_emulated()
{
#ifdef VPOKER_EMULATED
    return true;
#else
    return false;
#endif
}

bool unprivileged_user_can_start_the_door()
{
    DoorRun run;
    run.program = "/usr/bin/setpriv";
    run.arguments = { "--reuid=65534", "--regid=65534", "--clear-groups", vpoker_binary(), "--version" };
    run.line = LineKind::no_line;
    run.error_output = ErrorOutput::separate;
    DoorProcess door(run);
    return door.started() && door.wait_exit(WAIT_MS) == ExitStatus::with_code(0);
}

std::ostream& operator<<(std::ostream& stream, const ExitStatus& status)
{
    if (status.timed_out) {
        return stream << "timed out and killed";
    }
    if (status.exited) {
        return stream << "exit code " << status.code;
    }
    if (status.signal != 0) {
        return stream << "ended by signal " << status.signal << " (" << strsignal(status.signal) << ")";
    }
    return stream << "no exit status";
}

std::string printable(std::string_view bytes)
{
    static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        switch (byte) {
        case 0x1B:
            text += "\\e";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\a':
            text += "\\a";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                text += "\\x";
                text += HEX_DIGITS[byte >> 4];
                text += HEX_DIGITS[byte & 0x0F];
            } else {
                text += character;
            }
        }
    }
    return text;
}

DoorProcess::DoorProcess(const DoorRun& run)
    : line_kind_(run.line)
{
    start(run);
}

DoorProcess::~DoorProcess()
{
    if (shared_clock_ != nullptr)
        std::erase(shared_clock_->doors_, this);
    if (pid_ > 0 && !reaped_) {
        kill_all();
        reap(0);
    }
    close_descriptor(line_fd_);
    close_descriptor(error_fd_);
    close_descriptor(pidfd_);
    close_descriptor(steps_fd_);
}

namespace {

// Everything the child needs for exec, made before fork: the child may not allocate afterwards.
struct ExecPlan {
    std::string program;
    std::vector<std::string> argument_strings;
    std::vector<std::string> environment_strings;
    std::vector<char*> argument_pointers;
    std::vector<char*> environment_pointers;
    const char* working_directory = nullptr;
};

void plan_exec(const DoorRun& run, ExecPlan& plan)
{
    plan.program = resolve_program(run.program);
    plan.argument_strings = { plan.program };
    plan.argument_strings.insert(plan.argument_strings.end(), run.arguments.begin(), run.arguments.end());
    plan.environment_strings = build_environment(run);
    plan.argument_pointers = pointers_to(plan.argument_strings);
    plan.environment_pointers = pointers_to(plan.environment_strings);
    plan.working_directory = run.working_directory.empty() ? nullptr : run.working_directory.c_str();
}

// Both ends of the child's standard streams and of the pipe that reports a failure before exec.
struct ChildDescriptors {
    int parent_line = -1;
    int child_input = -1;
    int child_output = -1;
    int child_error = -1; // the child's side of a separate error pipe
    int parent_error = -1; // the parent's side of it
    int report_pipe[2] = { -1, -1 };
    int parent_steps = -1; // the two ends of the clock's steps, with a stepped clock
    int child_steps = -1;
    std::optional<termios> pty_settings_at_start; // a pty's settings before the child starts

    void close_child_side()
    {
        close_descriptor(child_input);
        if (child_output != child_input) {
            close_descriptor(child_output);
        }
        child_output = -1;
        close_descriptor(child_error);
        close_descriptor(child_steps);
    }
    void close_all()
    {
        close_descriptor(parent_steps);
        close_descriptor(parent_line);
        close_descriptor(parent_error);
        close_child_side();
        close_descriptor(report_pipe[0]);
        close_descriptor(report_pipe[1]);
    }
};

// The caller's line: a socket pair, a pty, or no line at all (output to a pipe, input from
// /dev/null). Returns an empty string, or what went wrong.
std::string open_line(const DoorRun& run, ChildDescriptors& descriptors)
{
    switch (run.line) {
    case LineKind::socket_pair: {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) {
            return std::string("socketpair: ") + std::strerror(errno);
        }
        descriptors.parent_line = pair[0];
        descriptors.child_input = descriptors.child_output = pair[1];
        break;
    }
    case LineKind::pty: {
        winsize size {};
        size.ws_row = static_cast<unsigned short>(run.pty_rows);
        size.ws_col = static_cast<unsigned short>(run.pty_columns);
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, &size) < 0) {
            return std::string("openpty: ") + std::strerror(errno);
        }
        set_close_on_exec(master);
        set_close_on_exec(slave);
        if (run.raw_pty) {
            termios settings {};
            tcgetattr(slave, &settings);
            cfmakeraw(&settings);
            tcsetattr(slave, TCSANOW, &settings);
        }
        descriptors.pty_settings_at_start = termios {};
        tcgetattr(slave, &*descriptors.pty_settings_at_start);
        descriptors.parent_line = master;
        descriptors.child_input = descriptors.child_output = slave;
        break;
    }
    case LineKind::no_line: {
        int output_pipe[2];
        if (pipe2(output_pipe, O_CLOEXEC) < 0) {
            return std::string("pipe: ") + std::strerror(errno);
        }
        descriptors.parent_line = output_pipe[0];
        descriptors.child_output = output_pipe[1];
        descriptors.child_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        break;
    }
    }
    return {};
}

// The separate error pipe when the run asks for one, and the report pipe. Returns an empty
// string, or what went wrong.
std::string open_error_and_report_pipes(const DoorRun& run, ChildDescriptors& descriptors)
{
    if (run.error_output == ErrorOutput::separate) {
        int error_pipe[2];
        if (pipe2(error_pipe, O_CLOEXEC) == 0) {
            descriptors.parent_error = error_pipe[0];
            descriptors.child_error = error_pipe[1];
        }
    }
    if (run.stepped_clock) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            descriptors.parent_steps = pair[0];
            descriptors.child_steps = pair[1];
        }
    }
    if ((run.stepped_clock && descriptors.child_steps < 0) || pipe2(descriptors.report_pipe, O_CLOEXEC) < 0
        || descriptors.child_input < 0
        || (run.error_output == ErrorOutput::separate && descriptors.child_error < 0)) {
        return std::string("cannot set up the child's descriptors: ") + std::strerror(errno);
    }
    return {};
}

// The child after fork: its own session (with the pty as its terminal), the line at 0, 1 and
// 2, the working directory, then exec. Any failure is reported through the pipe.
[[noreturn]] void become_the_program(
    const DoorRun& run, const ExecPlan& plan, const ChildDescriptors& descriptors)
{
    const int report_fd = descriptors.report_pipe[1];
    reset_signals();
    setsid();
    if (run.line == LineKind::pty && ioctl(descriptors.child_input, TIOCSCTTY, 0) < 0) {
        report_and_leave(report_fd, STAGE_CONTROLLING_TERMINAL);
    }
    int error_target = STDERR_FILENO;
    if (run.error_output == ErrorOutput::separate) {
        error_target = descriptors.child_error;
    } else if (run.error_output == ErrorOutput::line) {
        error_target = descriptors.child_output;
    }
    // Lifted clear of 0-2 first: with the test's own standard input closed, one of the
    // line's descriptors may be 0 itself.
    const int input = fcntl(descriptors.child_input, F_DUPFD_CLOEXEC, FIRST_SPARE_DESCRIPTOR);
    const int output = fcntl(descriptors.child_output, F_DUPFD_CLOEXEC, FIRST_SPARE_DESCRIPTOR);
    const int error = error_target == STDERR_FILENO
        ? STDERR_FILENO
        : fcntl(error_target, F_DUPFD_CLOEXEC, FIRST_SPARE_DESCRIPTOR);
    const int steps = descriptors.child_steps < 0
        ? -1
        : fcntl(descriptors.child_steps, F_DUPFD_CLOEXEC, FIRST_SPARE_DESCRIPTOR);
    if (input < 0 || output < 0 || error < 0 || (descriptors.child_steps >= 0 && steps < 0)) {
        report_and_leave(report_fd, STAGE_DUPLICATE);
    }
    connect_descriptor(report_fd, input, STDIN_FILENO);
    connect_descriptor(report_fd, output, STDOUT_FILENO);
    connect_descriptor(report_fd, error, STDERR_FILENO);
    if (plan.working_directory != nullptr && chdir(plan.working_directory) < 0) {
        report_and_leave(report_fd, STAGE_CHANGE_DIRECTORY);
    }
    close_other_descriptors_on_exec();
    if (steps >= 0) {
        connect_descriptor(report_fd, steps, CLOCK_STEPS_DESCRIPTOR);
    }
    execve(plan.argument_pointers[0], plan.argument_pointers.data(), plan.environment_pointers.data());
    report_and_leave(report_fd, STAGE_EXECUTE);
}

} // namespace

void DoorProcess::start(const DoorRun& run)
{
    ExecPlan plan;
    plan_exec(run, plan);
    ChildDescriptors descriptors;
    start_error_ = open_line(run, descriptors);
    if (start_error_.empty())
        start_error_ = open_error_and_report_pipes(run, descriptors);
    if (!start_error_.empty()) {
        descriptors.close_all();
        return;
    }

    const pid_t pid = fork();
    if (pid == 0) {
        become_the_program(run, plan, descriptors);
    }

    // The parent keeps no descriptor of the child's side, so that the child's exit is seen
    // as the end of the line.
    descriptors.close_child_side();
    close_descriptor(descriptors.report_pipe[1]);
    if (pid < 0) {
        start_error_ = std::string("fork: ") + std::strerror(errno);
        descriptors.close_all();
        return;
    }
    take_the_parent_side(pid, descriptors.parent_line, descriptors.parent_error);
    steps_fd_ = descriptors.parent_steps;
    step_while_waiting_ms_ = run.stepped_clock ? run.step_while_waiting_ms : 0;
    if (run.stepped_clock && run.shared_clock != nullptr) {
        shared_clock_ = run.shared_clock;
        shared_clock_->doors_.push_back(this);
    }
    pty_settings_at_start_ = descriptors.pty_settings_at_start;
    await_exec(descriptors.report_pipe[0], plan.program);
    close_descriptor(descriptors.report_pipe[0]);
    if (!start_error_.empty()) {
        kill(pid_, SIGKILL);
        reap(0);
    }
}

void DoorProcess::take_the_parent_side(pid_t pid, int line_fd, int error_fd)
{
    pid_ = pid;
    line_fd_ = line_fd;
    set_non_blocking(line_fd_);
    error_fd_ = error_fd;
    if (error_fd_ >= 0) {
        set_non_blocking(error_fd_);
    }
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

void DoorProcess::await_exec(int report_fd, const std::string& program)
{
    // The report pipe closes at exec; until then the child is still setting up its line, and
    // a hang-up or a signal sent now could miss what it is meant to test.
    ChildFailure failure {};
    ssize_t length = -1;
    pollfd report { report_fd, POLLIN, 0 };
    const Clock::time_point deadline = deadline_after(EXEC_PATIENCE_MS);
    while (true) {
        const int ready = poll(&report, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            start_error_ = "the child did not reach exec of " + program + " in time";
            break;
        }
        length = read(report_fd, &failure, sizeof failure);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    if (length == static_cast<ssize_t>(sizeof failure)) {
        start_error_ = std::string("cannot ") + stage_text(failure.stage) + " " + program + ": "
            + std::strerror(failure.error_number);
    }
}

bool DoorProcess::reap(int options)
{
    if (reaped_ || pid_ <= 0) {
        return reaped_;
    }
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid_, &status, options);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        if (WIFEXITED(status)) {
            exit_status_ = ExitStatus::with_code(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            exit_status_ = ExitStatus::by_signal(WTERMSIG(status));
        }
        reaped_ = true;
    } else if (result < 0) {
        // No such child any more: nothing left to wait for.
        reaped_ = true;
    }
    return reaped_;
}

std::size_t DoorProcess::drain_line()
{
    if (line_fd_ < 0 || peer_closed_) {
        return 0;
    }
    std::size_t total = 0;
    char buffer[65536];
    while (true) {
        const ssize_t length = read(line_fd_, buffer, sizeof buffer);
        if (length > 0) {
            const std::string_view chunk(buffer, static_cast<std::size_t>(length));
            received_ += chunk;
            if (terminal_ != nullptr) {
                terminal_->feed(chunk);
            }
            total += chunk.size();
            continue;
        }
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        // End of file, or EIO from a pty master whose slave side has all gone.
        peer_closed_ = true;
        break;
    }
    return total;
}

void DoorProcess::drain_errors()
{
    char buffer[4096];
    while (error_fd_ >= 0) {
        const ssize_t length = read(error_fd_, buffer, sizeof buffer);
        if (length > 0) {
            error_text_.append(buffer, static_cast<std::size_t>(length));
        } else if (length < 0 && errno == EINTR) {
            continue;
        } else if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            close_descriptor(error_fd_);
        }
    }
}

std::size_t DoorProcess::pump(int timeout_ms, int extra_fd)
{
    pollfd descriptors[3];
    nfds_t count = 0;
    int line_index = -1;
    int error_index = -1;
    if (line_fd_ >= 0 && !peer_closed_) {
        line_index = static_cast<int>(count);
        descriptors[count++] = pollfd { line_fd_, POLLIN, 0 };
    }
    if (error_fd_ >= 0) {
        error_index = static_cast<int>(count);
        descriptors[count++] = pollfd { error_fd_, POLLIN, 0 };
    }
    if (extra_fd >= 0) {
        descriptors[count++] = pollfd { extra_fd, POLLIN, 0 };
    }
    const int ready = poll(descriptors, count, timeout_ms);
    if (ready <= 0) {
        return 0;
    }
    std::size_t total = 0;
    if (line_index >= 0 && descriptors[line_index].revents != 0) {
        total = drain_line();
    }
    if (error_index >= 0 && descriptors[error_index].revents != 0) {
        drain_errors();
    }
    return total;
}

const std::string& DoorProcess::error_text()
{
    drain_errors();
    return error_text_;
}

bool DoorProcess::send(std::string_view bytes)
{
    if (line_fd_ < 0 || line_kind_ == LineKind::no_line) {
        return false;
    }
    const Clock::time_point deadline = deadline_after(SEND_PATIENCE_MS);
    while (!bytes.empty()) {
        const ssize_t written = line_kind_ == LineKind::socket_pair
            ? ::send(line_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
            : write(line_fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        // No room: read meanwhile, since the child may be waiting for us to take its output
        // before it reads more.
        const int remaining_ms = milliseconds_until(deadline);
        if (remaining_ms == 0) {
            return false;
        }
        pollfd descriptor { line_fd_, static_cast<short>(POLLOUT | (peer_closed_ ? 0 : POLLIN)), 0 };
        if (poll(&descriptor, 1, remaining_ms) > 0 && (descriptor.revents & POLLIN) != 0) {
            drain_line();
        }
    }
    return true;
}

std::string DoorProcess::read_available(int timeout_ms)
{
    const std::size_t before = received_.size();
    const Clock::time_point deadline = deadline_after(timeout_ms);
    while (received_.size() == before && line_fd_ >= 0 && !peer_closed_) {
        const int remaining_ms = milliseconds_until(deadline);
        pump(remaining_ms);
        if (remaining_ms == 0) {
            break;
        }
    }
    return received_.substr(before);
}

std::string DoorProcess::read_until_quiet(int quiet_ms, int timeout_ms)
{
    const std::size_t before = received_.size();
    const Clock::time_point deadline = deadline_after(timeout_ms);
    while (line_fd_ >= 0 && !peer_closed_) {
        const int remaining_ms = milliseconds_until(deadline);
        if (remaining_ms == 0 || read_available(std::min(quiet_ms, remaining_ms)).empty()) {
            break;
        }
    }
    return received_.substr(before);
}

::testing::AssertionResult DoorProcess::read_until(std::string_view text, int timeout_ms)
{
    const Clock::time_point deadline = deadline_after(timeout_ms);
    std::size_t search_from = match_end_;
    while (true) {
        const std::size_t position = received_.find(text, search_from);
        if (position != std::string::npos) {
            match_end_ = position + text.size();
            return ::testing::AssertionSuccess();
        }
        // Only the new bytes, and the few before them that may start the text, need a look.
        if (received_.size() >= text.size()) {
            search_from = std::max(search_from, received_.size() - text.size() + 1);
        }
        const int remaining_ms = milliseconds_until(deadline);
        if (remaining_ms == 0 || line_fd_ < 0 || peer_closed_) {
            note_how_a_closed_line_ended();
            return unmatched("\"" + printable(text) + "\"", timeout_ms);
        }
        wait_for_bytes(remaining_ms);
    }
}

void DoorProcess::wait_for_bytes(int timeout_ms)
{
    if (step_while_waiting_ms_ <= 0 || !door_took_steps()) {
        pump(timeout_ms);
        return;
    }
    if (pump(0) == 0) {
        step_while_waiting();
    }
}

void DoorProcess::step_while_waiting()
{
    if (shared_clock_ != nullptr)
        shared_clock_->step(step_while_waiting_ms_);
    else
        step_clock(step_while_waiting_ms_);
}

::testing::AssertionResult SharedClock::step(std::int64_t milliseconds)
{
    for (DoorProcess* door : doors_) {
        if (!door->door_took_steps())
            continue;
        // A door that ended during the step answers no more: that is no failure of the clock.
        if (auto stepped = door->step_clock(milliseconds); !stepped && door->door_took_steps())
            return stepped << " (process " << door->pid() << ")";
    }
    return ::testing::AssertionSuccess();
}

bool SharedClock::takes_steps() const
{
    return std::any_of(
        doors_.begin(), doors_.end(), [](const DoorProcess* door) { return door->door_took_steps(); });
}

::testing::AssertionResult DoorProcess::read_until(
    const std::function<bool(std::string_view received)>& done, int timeout_ms)
{
    const Clock::time_point deadline = deadline_after(timeout_ms);
    while (true) {
        if (done(received_)) {
            match_end_ = received_.size();
            return ::testing::AssertionSuccess();
        }
        const int remaining_ms = milliseconds_until(deadline);
        if (remaining_ms == 0 || line_fd_ < 0 || peer_closed_) {
            note_how_a_closed_line_ended();
            return unmatched("the awaited condition", timeout_ms);
        }
        // Wait for the next bytes, not just the next readiness: the predicate is looked at
        // once per arrival.
        const std::size_t had = received_.size();
        while (received_.size() == had && milliseconds_until(deadline) > 0 && !peer_closed_) {
            wait_for_bytes(milliseconds_until(deadline));
        }
    }
}

void DoorProcess::note_how_a_closed_line_ended()
{
    if (!peer_closed_ || reaped_ || pidfd_ < 0)
        return;
    // A child that closed its line is usually ending: its exit status tells a failing test why.
    pollfd exit_watch { pidfd_, POLLIN, 0 };
    poll(&exit_watch, 1, CLOSED_LINE_EXIT_WAIT_MS);
    reap(WNOHANG);
}

::testing::AssertionResult DoorProcess::unmatched(std::string_view what, int timeout_ms) const
{
    const std::string_view unmatched_bytes
        = std::string_view(received_).substr(std::min(match_end_, received_.size()));
    const std::string_view tail = unmatched_bytes.size() > MESSAGE_TAIL_BYTES
        ? unmatched_bytes.substr(unmatched_bytes.size() - MESSAGE_TAIL_BYTES)
        : unmatched_bytes;
    auto result = ::testing::AssertionFailure();
    result << "no " << what << " within " << timeout_ms << " ms";
    if (line_fd_ < 0) {
        result << " (the line was closed by the test)";
    } else if (peer_closed_ && reaped_) {
        result << " (the child closed the line and ended: " << exit_status_ << ")";
    } else if (peer_closed_) {
        result << " (the child closed the line)";
    }
    result << "; " << unmatched_bytes.size() << " bytes arrived after the last match";
    if (tail.size() < unmatched_bytes.size()) {
        result << ", the last " << tail.size() << " of them";
    }
    result << ": \"" << printable(tail) << "\"";
    return result;
}

// The child leads a process group of its own; whatever it started goes with it.
void DoorProcess::kill_all()
{
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
}

std::optional<termios> DoorProcess::pty_settings_now() const
{
    termios settings {};
    if (line_kind_ != LineKind::pty || line_fd_ < 0 || tcgetattr(line_fd_, &settings) != 0)
        return std::nullopt;
    return settings;
}

void DoorProcess::close_line()
{
    close_descriptor(line_fd_);
}

::testing::AssertionResult DoorProcess::wait_until_read(int timeout_ms)
{
    if (line_kind_ != LineKind::socket_pair || line_fd_ < 0) {
        return ::testing::AssertionFailure() << "only a socket pair line tells what its peer has read";
    }
    const Clock::time_point deadline = deadline_after(timeout_ms);
    while (true) {
        // Whether this end has sent anything the child has not read yet (for a UNIX socket the
        // kernel counts the memory the unread bytes hold, not the bytes).
        int unread = 0;
        if (ioctl(line_fd_, SIOCOUTQ, &unread) != 0) {
            return ::testing::AssertionFailure() << "SIOCOUTQ: " << std::strerror(errno);
        }
        if (unread == 0) {
            return ::testing::AssertionSuccess();
        }
        const int remaining_ms = milliseconds_until(deadline);
        if (remaining_ms == 0) {
            return ::testing::AssertionFailure()
                << "the child left what was sent unread for " << timeout_ms << " ms";
        }
        // Nothing tells this end when the child reads; a short poll of its output meanwhile.
        pump(std::min(remaining_ms, 1));
    }
}

bool DoorProcess::send_signal(int signal)
{
    if (pid_ <= 0 || reaped_) {
        return false;
    }
    return kill(pid_, signal) == 0;
}

ExitStatus DoorProcess::kill_for_outliving(int timeout_ms, bool read_the_line)
{
    kill_all();
    reap(0);
    exit_status_.timed_out = true;
    if (!read_the_line) {
        ADD_FAILURE() << "process " << pid_ << " did not exit within " << timeout_ms << " ms and was killed";
        return exit_status_;
    }
    drain_line();
    const std::string_view tail = std::string_view(received_).substr(
        received_.size() - std::min(received_.size(), MESSAGE_TAIL_BYTES));
    ADD_FAILURE() << "process " << pid_ << " did not exit within " << timeout_ms
                  << " ms and was killed; the last bytes it sent: \"" << printable(tail) << "\"";
    return exit_status_;
}

ExitStatus DoorProcess::wait_exit(int timeout_ms)
{
    if (pid_ <= 0) {
        ADD_FAILURE() << "no process to wait for: " << start_error_;
        return {};
    }
    const Clock::time_point deadline = deadline_after(timeout_ms);
    while (!reap(WNOHANG)) {
        const int remaining_ms = milliseconds_until(deadline);
        if (remaining_ms == 0)
            return kill_for_outliving(timeout_ms, true);
        if (step_while_waiting_ms_ > 0 && door_took_steps()) {
            step_while_waiting();
            continue;
        }
        pump(pidfd_ >= 0 ? remaining_ms : std::min(remaining_ms, EXIT_CHECK_INTERVAL_MS), pidfd_);
    }
    // What the child wrote just before it ended is still in the line.
    drain_line();
    drain_errors();
    return exit_status_;
}

ExitStatus DoorProcess::wait_exit_relaying_while_running(int pass_ms, int timeout_ms)
{
    if (pid_ <= 0) {
        ADD_FAILURE() << "no process to wait for: " << start_error_;
        return {};
    }
    const Clock::time_point deadline = deadline_after(timeout_ms);
    while (!reap(WNOHANG)) {
        const int remaining_ms = milliseconds_until(deadline);
        if (remaining_ms == 0)
            return kill_for_outliving(timeout_ms, false);
        // On a stepped clock a pass is a step: a door that answers it still runs, and one that
        // has ended answers no more.
        if (step_while_waiting_ms_ > 0 && door_took_steps()) {
            // A pty hands on what the door wrote a moment later: the relay's pass reads it.
            if (take_step(step_while_waiting_ms_, false)) {
                pump(std::min(milliseconds_until(deadline), pass_ms));
                drain_line();
            }
            continue;
        }
        // The pass ends early at the child's exit (its pidfd), never at the line's bytes: what
        // came meanwhile is read only while the child still runs.
        if (pidfd_ >= 0) {
            pollfd exit_watch { pidfd_, POLLIN, 0 };
            poll(&exit_watch, 1, std::min(remaining_ms, pass_ms));
        } else {
            poll(nullptr, 0, std::min(remaining_ms, pass_ms));
        }
        if (reap(WNOHANG)) {
            break;
        }
        drain_line();
        drain_errors();
    }
    drain_errors();
    return exit_status_;
}

::testing::AssertionResult DoorProcess::step_clock(std::int64_t milliseconds)
{
    return take_step(milliseconds, true);
}

::testing::AssertionResult DoorProcess::take_step(std::int64_t milliseconds, bool read_the_line)
{
    if (steps_fd_ < 0) {
        return ::testing::AssertionFailure() << "the door's clock was not started stepped";
    }
    if (steps_closed_) {
        return ::testing::AssertionFailure() << "the door takes no more steps (it has ended, or refused one)";
    }
    const std::string line = std::to_string(milliseconds) + "\n";
    if (::send(steps_fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        steps_closed_ = true;
        return ::testing::AssertionFailure() << "the step could not be written: " << std::strerror(errno);
    }
    const Clock::time_point deadline = deadline_after(WAIT_MS);
    for (;;) {
        char answer = 0;
        const ssize_t got = recv(steps_fd_, &answer, 1, MSG_DONTWAIT);
        if (got == 1) {
            // Everything the door wrote before it waited again is in the line.
            if (read_the_line) {
                drain_line();
            }
            drain_errors();
            return ::testing::AssertionSuccess();
        }
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            steps_closed_ = true;
            if (read_the_line) {
                drain_line();
            }
            drain_errors();
            return ::testing::AssertionFailure()
                << "the door takes no more steps (it has ended, or refused one)";
        }
        const int remaining_ms = milliseconds_until(deadline);
        if (remaining_ms == 0) {
            return ::testing::AssertionFailure()
                << "the door did not answer a step of " << milliseconds << " ms within " << WAIT_MS << " ms";
        }
        if (read_the_line) {
            pump(remaining_ms, steps_fd_);
        } else {
            pollfd answer_watch { steps_fd_, POLLIN, 0 };
            poll(&answer_watch, 1, remaining_ms);
            drain_errors();
        }
    }
}

::testing::AssertionResult DoorProcess::step_clock_until(
    const std::function<bool(std::string_view received)>& done, std::int64_t step_ms, int timeout_ms)
{
    const Clock::time_point deadline = deadline_after(timeout_ms);
    while (!done(received_)) {
        if (milliseconds_until(deadline) == 0) {
            return unmatched("the awaited bytes, stepping the clock", timeout_ms);
        }
        if (!step_clock(step_ms)) {
            // The door has ended: what it sent last has been read.
            return done(received_) ? ::testing::AssertionSuccess()
                                   : unmatched("the awaited bytes before the door ended", timeout_ms);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DoorProcess::step_clock_until(
    std::string_view text, std::int64_t step_ms, int timeout_ms)
{
    const std::string wanted(text);
    std::size_t found = std::string::npos;
    auto result = step_clock_until(
        [&](std::string_view received) {
            found = received.find(wanted, match_end_);
            return found != std::string::npos;
        },
        step_ms, timeout_ms);
    if (result) {
        match_end_ = found + wanted.size();
    }
    return result;
}

ExitStatus DoorProcess::step_clock_until_exit(std::int64_t step_ms, int timeout_ms)
{
    const Clock::time_point deadline = deadline_after(timeout_ms);
    while (door_took_steps() && !reap(WNOHANG) && milliseconds_until(deadline) > 0) {
        if (!step_clock(step_ms)) {
            break;
        }
    }
    return wait_exit(std::max(milliseconds_until(deadline), 1));
}

} // namespace test_support
