// The size of the window a terminal shows, as the terminal's driver reports it.
#pragma once

#include <optional>

namespace platform {

struct WindowSize {
    int rows = 0;
    int columns = 0;
};

// Nothing when the descriptor is not a terminal or reports no size (a size of zero).
std::optional<WindowSize> window_size_of(int fd);

} // namespace platform
