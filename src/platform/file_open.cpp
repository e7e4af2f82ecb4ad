// Opening files and asking what an open one is.
#include "platform/file_open.h"

#include "platform/file_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Each way of opening is a fixed set of flags, and the caller owns the descriptor that comes back.
// All but open_without_blocking go through file_calls::open_file and so count as open calls at the
// fault point; open_without_blocking retries EINTR itself and follows symbolic links.
int open_without_blocking(const char* path, bool for_update)
{
    int descriptor;
    do {
        descriptor = open(path, (for_update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int open_for_reading_without_following(const char* path)
{
    return file_calls::open_file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// The open itself cuts the file, so the old contents are gone before the first new byte is
// written.
int create_or_truncate_without_following(const char* path)
{
    return file_calls::open_file(
        path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
}

// O_EXCL refuses a link at the path as it refuses anything else there.
int create_new_file(const char* path)
{
    return file_calls::open_file(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

int open_existing_for_update(const char* path)
{
    return file_calls::open_file(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
}

int open_lock_file(const char* path)
{
    const int fd = file_calls::open_file(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    // A new one has 0600 less the umask, an old one what it had: either becomes exactly 0600.
    if (fd >= 0)
        keep_lock_file_private(fd);
    return fd;
}

int create_new_lock_file(const char* path)
{
    // Made 0600 or less from the start, so no other user can open it even for an instant; then
    // exactly 0600, whatever bits the umask took away.
    const int fd = file_calls::open_file(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        fchmod(fd, 0600);
    return fd;
}

void keep_lock_file_private(int fd)
{
    struct stat status { };
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid())
        return;
    if ((status.st_mode & 0777) != 0600)
        fchmod(fd, 0600);
}

std::size_t regular_file_size(int fd)
{
    struct stat status { };
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return 0;
    return static_cast<std::size_t>(status.st_size);
}

bool path_names_open_file(int fd, const char* path)
{
    struct stat by_descriptor { };
    struct stat by_path { };
    // stat follows links, so a link to the open file counts as naming it. Once another file is
    // renamed over the path the inodes differ and the answer is false, though the descriptor still
    // reaches the old file.
    if (fstat(fd, &by_descriptor) != 0 || stat(path, &by_path) != 0)
        return false;
    return by_descriptor.st_dev == by_path.st_dev && by_descriptor.st_ino == by_path.st_ino;
}

} // namespace platform
