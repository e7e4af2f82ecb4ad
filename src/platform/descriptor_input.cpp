// Reads from descriptors.
#include "platform/descriptor_input.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

std::ptrdiff_t read_some(int fd, void* buffer, std::size_t capacity)
{
    // A signal is not retried here: the caller sees -1 with EINTR.
    return read(fd, buffer, capacity);
}

std::size_t read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // Each pass asks only for the rest: after 300 of 1000 bytes from offset 50, the next read
        // wants 700 at offset 350.
        ssize_t count = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

} // namespace platform
