// Raw mode for a terminal descriptor, kept until restored: on every way out of the process,
// fatal signals included, the terminal gets back the settings it had.
#pragma once

#include <termios.h>

namespace platform {

class TerminalMode {
public:
    TerminalMode() = default;
    ~TerminalMode() { restore(); }
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // Raw input and output, eight bits clean, without touching the speed, character size or
    // parity. False when the descriptor is not a terminal.
    bool enter_raw(int fd);
    void restore();
    bool active() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    termios saved_ {};
    int slot_ = -1;
};

// Async-signal-safe: restores every terminal that is in raw mode now.
void restore_all_terminals_from_signal();

} // namespace platform
