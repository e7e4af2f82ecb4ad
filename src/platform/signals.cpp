// Signal handlers that only set flags and wake the event loop.
#include "platform/signals.h"

#include "platform/event_loop.h"
#include "platform/process_state.h"
#include "platform/terminal_mode.h"

#include <cstring>

namespace platform {

namespace {

// Turns hang-up and termination signals into a flag plus an event loop wake-up, so that the work
// itself runs outside the handler. Fatal signals take another path, because the program cannot
// carry on to read a flag: the terminals are put right inside the handler and the signal is then
// raised again.
void on_hang_up(int)
{
    signal_flags().hang_up = 1;
    event_loop().wake_from_signal();
}

void on_interrupt(int)
{
    signal_flags().interrupt = 1;
    event_loop().wake_from_signal();
}

void on_fatal(int number)
{
    restore_all_terminals_from_signal();
    // The default action must be in place before the raise, or this handler would run again. The
    // signal stays blocked until the handler returns, and only then does the raised one end the
    // process.
    signal(number, SIG_DFL);
    raise(number);
}

void set_handler(int number, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

constexpr int FATAL_SIGNALS[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

} // namespace

SignalFlags& signal_flags()
{
    static ProcessState<SignalFlags> flags { ResetStage::session };
    return *flags;
}

void install_signal_handlers()
{
    // The loop and its wake-up pipe must exist before a handler can reach them.
    event_loop();
    set_handler(SIGHUP, on_hang_up);
    set_handler(SIGINT, on_interrupt);
    set_handler(SIGTERM, on_interrupt);
    set_handler(SIGQUIT, on_interrupt);
    set_handler(SIGPIPE, SIG_IGN);
    for (int number : FATAL_SIGNALS)
        set_handler(number, on_fatal);
}

void remove_signal_handlers()
{
    for (int number : { SIGHUP, SIGINT, SIGTERM, SIGQUIT })
        set_handler(number, SIG_DFL);
    for (int number : FATAL_SIGNALS)
        set_handler(number, SIG_DFL);
}

} // namespace platform
