// The data files' system calls, each counted by the fault point and failed when it says so, and
// each one made told to whoever watches them.
#include "platform/file_calls.h"

#include "platform/fault_point.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::file_calls {

namespace {

// The call, told once it is made on `fd` (or, for an open, on the descriptor it gave).
template<typename Result> Result told(FileCall kind, int fd, Result result)
{
    // A failed call is not told; a write of 0 bytes is. An open has no descriptor beforehand, so
    // its result is passed on instead.
    if (result >= 0)
        call_made(kind, kind == FileCall::open ? static_cast<int>(result) : fd);
    return result;
}

} // namespace

int open_file(const char* path, int flags, mode_t mode)
{
    // The chosen failure returns before the system is asked, so nothing is opened or created and
    // errno is the one call_fails set.
    if (call_fails(FileCall::open))
        return -1;
    int fd;
    // An open cut short by a signal is tried again within the one counted call, so signals do not
    // shift which open is the N-th.
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return told(FileCall::open, -1, fd);
}

// Shares the open count with open_file: after one call of each, the next open by either is the
// third.
int open_at(int directory_fd, const char* path, int flags, mode_t mode)
{
    if (call_fails(FileCall::open))
        return -1;
    int fd;
    do
        fd = ::openat(directory_fd, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return told(FileCall::open, -1, fd);
}

ssize_t write_bytes(int fd, const void* bytes, std::size_t count)
{
    if (call_fails(FileCall::write))
        return -1;
    // A short count or EINTR goes back to the caller as it is; write_all_bytes is the one that
    // carries on from there.
    return told(FileCall::write, fd, ::write(fd, bytes, count));
}

// Counted apart from write_bytes, under pwrite, and leaves the file position where it was.
ssize_t write_bytes_at(int fd, const void* bytes, std::size_t count, off_t offset)
{
    if (call_fails(FileCall::pwrite))
        return -1;
    return told(FileCall::pwrite, fd, ::pwrite(fd, bytes, count, offset));
}

int sync_file(int fd)
{
    if (call_fails(FileCall::fsync))
        return -1;
    return told(FileCall::fsync, fd, ::fsync(fd));
}

int rename_file(const char* from, const char* to)
{
    if (call_fails(FileCall::rename))
        return -1;
    return told(FileCall::rename, -1, ::rename(from, to));
}

int link_at(int from_directory, const char* from, int to_directory, const char* to, int flags)
{
    if (call_fails(FileCall::link))
        return -1;
    return told(FileCall::link, -1, ::linkat(from_directory, from, to_directory, to, flags));
}

int unlink_file(const char* path)
{
    if (call_fails(FileCall::unlink))
        return -1;
    return told(FileCall::unlink, -1, ::unlink(path));
}

// Counts as an unlink together with unlink_file, even when the flags make it remove a directory.
int unlink_at(int directory_fd, const char* path, int flags)
{
    if (call_fails(FileCall::unlink))
        return -1;
    return told(FileCall::unlink, -1, ::unlinkat(directory_fd, path, flags));
}

int truncate_file(int fd, off_t length)
{
    if (call_fails(FileCall::ftruncate))
        return -1;
    return told(FileCall::ftruncate, fd, ::ftruncate(fd, length));
}

bool write_all_bytes(int fd, const void* bytes, std::size_t count)
{
    const auto* next = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        // Each pass is a counted write of its own: 10 bytes that go out as 4 and then 6 use up two
        // of the write count.
        const ssize_t written = write_bytes(fd, next + done, count - done);
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (!(written < 0 && errno == EINTR))
            return false;
    }
    return true;
}

} // namespace platform::file_calls
