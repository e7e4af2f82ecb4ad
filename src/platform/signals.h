// Signals as the PC's Ctrl-Break and the modem's hang-up: the handlers only set flags and wake
// the event loop, which acts on them. Fatal signals restore the terminals before they end us.
#pragma once

#include <csignal>

namespace platform {

struct SignalFlags {
    volatile std::sig_atomic_t hang_up = 0; // SIGHUP: the caller's line is gone
    volatile std::sig_atomic_t interrupt = 0; // SIGINT, SIGTERM, SIGQUIT: end the session
};

SignalFlags& signal_flags();

// Installs the flag-setting handlers, ignores SIGPIPE (a failed write tells us instead) and
// makes fatal signals restore every terminal mode before the default action runs.
void install_signal_handlers();
// Puts the default dispositions back.
void remove_signal_handlers();

} // namespace platform
