// Starting a foreground program with fork and exec, and waiting for it through a process
// descriptor watched by the event loop.
#include "platform/foreground_program.h"

#include "platform/clock.h"
#include "platform/event_loop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// In the child, between fork and exec: only async-signal-safe calls. The parent ignores
// SIGPIPE always and the interrupt keys while it waits; the program gets the default actions,
// no blocked signals and none of the parent's descriptors (a caller's line above all).
[[noreturn]] void become_program(char* const arguments[], int terminal_input, int terminal_output)
{
    if (terminal_input >= 0 && terminal_output >= 0) {
        dup2(terminal_input, STDIN_FILENO);
        dup2(terminal_output, STDOUT_FILENO);
        dup2(terminal_output, STDERR_FILENO);
    }
    for (int number : { SIGINT, SIGQUIT, SIGPIPE })
        std::signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (close_range(STDERR_FILENO + 1, ~0U, 0) != 0) {
        const long open_limit = sysconf(_SC_OPEN_MAX);
        for (long fd = STDERR_FILENO + 1; fd < open_limit && fd < 65536; ++fd)
            close(static_cast<int>(fd));
    }
    execvp(arguments[0], arguments);
    _exit(127);
}

// The child's exit makes its process descriptor readable; until then the loop serves
// everything else it watches.
int wait_for_child(pid_t child, const std::function<bool()>& give_up)
{
    int status = 0;
    // Through syscall(): the C library's own wrapper is not declared for C++ everywhere.
    const int process_fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (process_fd < 0) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        return status;
    }
    bool ended = false;
    EventLoop& loop = event_loop();
    const auto watch = loop.watch(process_fd, POLLIN, [&](short) {
        if (waitpid(child, &status, WNOHANG) != 0)
            ended = true;
    });
    while (!ended && !(give_up && give_up()))
        loop.run_once(clock().monotonic_us() + TICK_US * 18);
    loop.unwatch(watch);
    close(process_fd);
    return status;
}

// Restores the interrupt and quit actions however the wait ends.
class InterruptKeysIgnored {
public:
    InterruptKeysIgnored()
    {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &saved_interrupt_);
        sigaction(SIGQUIT, &ignore, &saved_quit_);
    }
    ~InterruptKeysIgnored()
    {
        sigaction(SIGINT, &saved_interrupt_, nullptr);
        sigaction(SIGQUIT, &saved_quit_, nullptr);
    }
    InterruptKeysIgnored(const InterruptKeysIgnored&) = delete;
    InterruptKeysIgnored& operator=(const InterruptKeysIgnored&) = delete;

private:
    struct sigaction saved_interrupt_ { };
    struct sigaction saved_quit_ { };
};

} // namespace

const char* command_interpreter_from_environment()
{
    for (const char* variable : { "COMSPEC", "SHELL" }) {
        const char* program = std::getenv(variable);
        if (program != nullptr && *program != '\0')
            return program;
    }
    return nullptr;
}

ForegroundRun run_in_foreground(
    const char* program, int terminal_input, int terminal_output, const std::function<bool()>& give_up)
{
    std::string program_name(program);
    char* const arguments[] = { program_name.data(), nullptr };

    // As the terminal's foreground job this process would get the sysop's Ctrl-C too.
    const InterruptKeysIgnored interrupt_keys_ignored;
    const pid_t child = fork();
    if (child == 0)
        become_program(arguments, terminal_input, terminal_output);
    if (child < 0)
        return {};
    return { true, wait_for_child(child, give_up) };
}

} // namespace platform
