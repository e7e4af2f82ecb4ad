// Plain console output.
#include "core/plain_console.h"

#include <cerrno>
#include <unistd.h>

namespace core {

void PLAIN_CONSOLE_WRITE(std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t sent = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (sent > 0)
            done += static_cast<std::size_t>(sent);
        else if (!(sent < 0 && errno == EINTR))
            return;
    }
}

void PLAIN_CONSOLE_CLEAR() { PLAIN_CONSOLE_WRITE("\x1b[2J\x1b[H"); }

} // namespace core
