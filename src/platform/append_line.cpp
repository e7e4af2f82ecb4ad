// Appending one line with one write.
#include "platform/append_line.h"

#include "platform/file_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

FileProblem append_line(const std::string& path, std::string_view line)
{
    const int fd = file_calls::open_file(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        if (errno == ELOOP)
            return { path, ELOOP, "a symbolic link, which is not followed" };
        return problem_with(path);
    }
    // Any negative value would do here. It is the loop below that sets the real result.
    ssize_t written = -1;
    // A write interrupted before it wrote anything is repeated whole. A short write is reported
    // instead of continued, because the rest could land behind another process's line.
    do
        written = file_calls::write_bytes(fd, line.data(), line.size());
    while (written < 0 && errno == EINTR);
    FileProblem problem;
    if (written < 0)
        problem = problem_with(path);
    else if (written != static_cast<ssize_t>(line.size()))
        problem = { path, EIO, "only part of the line was written" };
    // The problem is settled before this call, which may change errno.
    close(fd);
    return problem;
}

} // namespace platform
