// Writes to descriptors.
#include "platform/descriptor_output.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

bool write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        // A count of zero is treated as failure, so the loop cannot spin without progress. When
        // false is returned, some of the bytes may already have been written.
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (!(written < 0 && errno == EINTR))
            return false;
    }
    return true;
}

std::ptrdiff_t write_available(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        // A full descriptor ends the loop with the count so far, so the caller can send the rest
        // later. Any other error returns -1 even after earlier bytes went out, and that count is
        // not reported.
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written < 0 && errno == EINTR)
            continue;
        else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        else
            return -1;
    }
    return static_cast<std::ptrdiff_t>(done);
}

std::ptrdiff_t write_once_at(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    // A short write is not continued, nor a signal retried.
    return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

} // namespace platform
