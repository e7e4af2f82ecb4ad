// A terminal's window size through TIOCGWINSZ.
#include "platform/window_size.h"

#include <sys/ioctl.h>

namespace platform {

std::optional<WindowSize> window_size_of(int fd)
{
    winsize window {};
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0)
        return std::nullopt;
    return WindowSize { window.ws_row, window.ws_col };
}

} // namespace platform
