// Closing descriptors and asking what they are.
#include "platform/file_descriptor.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

void close_descriptor(int fd)
{
    if (fd >= 0)
        close(fd);
}

void FileDescriptor::reset(int fd)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
}

bool is_open_socket(int fd)
{
    struct stat status { };
    return fd >= 0 && fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool is_pseudo_terminal(int fd)
{
    // The kernel numbers every pty slave under the majors 136 to 143 (/dev/pts).
    constexpr unsigned FIRST_PTY_SLAVE_MAJOR = 136;
    constexpr unsigned LAST_PTY_SLAVE_MAJOR = 143;
    struct stat status { };
    if (fd < 0 || !isatty(fd) || fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const unsigned device_major = major(status.st_rdev);
    return device_major >= FIRST_PTY_SLAVE_MAJOR && device_major <= LAST_PTY_SLAVE_MAJOR;
}

} // namespace platform
