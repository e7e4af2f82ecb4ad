// Raw terminal modes and their emergency restore.
#include "platform/terminal_mode.h"

#include "platform/process_state.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Saved settings that a fatal signal handler may restore; plain data so the handler can
// read it without locks or allocation.
struct SavedTerminal {
    volatile int fd = -1;
    dev_t device = 0;
    termios settings {};
};
constexpr int MAX_SAVED_TERMINALS = 4;
// Never reset: they follow the terminal modes that are still set, whoever set them.
NeverReset<SavedTerminal[MAX_SAVED_TERMINALS]> saved_terminals_state;
SavedTerminal (&saved_terminals)[MAX_SAVED_TERMINALS] = saved_terminals_state.get();

void restore_all_at_exit()
{
    restore_all_terminals_from_signal();
}

dev_t terminal_device(int fd)
{
    struct stat status { };
    return fstat(fd, &status) == 0 ? status.st_rdev : 0;
}

// Two descriptors of one terminal (standard input and output of a BBS's pty) share its
// settings: the second to go raw must keep what the first found, not the raw copy the first
// left, or the last restore would leave the terminal raw.
const SavedTerminal* already_saved(dev_t device)
{
    for (const auto& saved : saved_terminals) {
        if (saved.fd >= 0 && device != 0 && saved.device == device)
            return &saved;
    }
    return nullptr;
}

} // namespace

bool TerminalMode::enter_raw(int fd)
{
    if (active())
        return true;
    termios settings {};
    if (!isatty(fd) || tcgetattr(fd, &settings) != 0)
        return false;
    const dev_t device = terminal_device(fd);
    const SavedTerminal* earlier = already_saved(device);
    saved_ = earlier != nullptr ? earlier->settings : settings;
    settings.c_iflag
        &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        return false;
    fd_ = fd;
    // Never reset: the exit handler is registered once for the whole process.
    static NeverReset<bool> exit_hook_installed { false };
    if (!*exit_hook_installed) {
        *exit_hook_installed = true;
        std::atexit(restore_all_at_exit);
    }
    for (int i = 0; i < MAX_SAVED_TERMINALS; ++i) {
        if (saved_terminals[i].fd < 0) {
            saved_terminals[i].settings = saved_;
            saved_terminals[i].device = device;
            saved_terminals[i].fd = fd;
            slot_ = i;
            break;
        }
    }
    return true;
}

void TerminalMode::restore()
{
    if (!active())
        return;
    tcsetattr(fd_, TCSANOW, &saved_);
    if (slot_ >= 0)
        saved_terminals[slot_].fd = -1;
    fd_ = -1;
    slot_ = -1;
}

void restore_all_terminals_from_signal()
{
    for (auto& saved : saved_terminals) {
        int fd = saved.fd;
        if (fd >= 0)
            tcsetattr(fd, TCSANOW, &saved.settings);
    }
}

} // namespace platform
