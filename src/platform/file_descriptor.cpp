// Closing descriptors and asking what they are.
#include "platform/file_descriptor.h"

#include <sys/stat.h>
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

} // namespace platform
