// The data files' system calls, each counted by the fault point and failed when it says so.
#include "platform/file_calls.h"

#include "platform/fault_point.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::file_calls {

// Each system call here is wrapped the same way: call_fails is asked first, and a chosen failure
// returns -1 with errno already set and the system call never made. The two opens retry after
// EINTR, and since the fault point is asked before their loop, an interrupted open counts once.
// The other wrappers hand the result straight back, short writes and EINTR included;
// write_all_bytes builds on write_bytes and deals with both.
int open_file(const char* path, int flags, mode_t mode)
{
    if (call_fails(FileCall::open))
        return -1;
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int open_at(int directory_fd, const char* path, int flags, mode_t mode)
{
    if (call_fails(FileCall::open))
        return -1;
    int fd;
    do
        fd = ::openat(directory_fd, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t write_bytes(int fd, const void* bytes, std::size_t count)
{
    if (call_fails(FileCall::write))
        return -1;
    return ::write(fd, bytes, count);
}

// Counted under pwrite, apart from write, so a fault set for write passes these calls by. The
// descriptor's file position does not move.
ssize_t write_bytes_at(int fd, const void* bytes, std::size_t count, off_t offset)
{
    if (call_fails(FileCall::pwrite))
        return -1;
    return ::pwrite(fd, bytes, count, offset);
}

int sync_file(int fd)
{
    if (call_fails(FileCall::fsync))
        return -1;
    return ::fsync(fd);
}

int rename_file(const char* from, const char* to)
{
    if (call_fails(FileCall::rename))
        return -1;
    return ::rename(from, to);
}

int link_at(int from_directory, const char* from, int to_directory, const char* to, int flags)
{
    if (call_fails(FileCall::link))
        return -1;
    return ::linkat(from_directory, from, to_directory, to, flags);
}

int unlink_file(const char* path)
{
    if (call_fails(FileCall::unlink))
        return -1;
    return ::unlink(path);
}

// Shares its count with unlink_file, so the N of an unlink fault runs over both.
int unlink_at(int directory_fd, const char* path, int flags)
{
    if (call_fails(FileCall::unlink))
        return -1;
    return ::unlinkat(directory_fd, path, flags);
}

int truncate_file(int fd, off_t length)
{
    if (call_fails(FileCall::ftruncate))
        return -1;
    return ::ftruncate(fd, length);
}

bool write_all_bytes(int fd, const void* bytes, std::size_t count)
{
    const auto* next = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        // Each turn is a counted write of its own: if the first of 100 bytes writes 60, the second
        // asks for 40 from next + 60.
        const ssize_t written = write_bytes(fd, next + done, count - done);
        // A return of 0 counts as failure, since trying again might never advance. After a false,
        // the bytes already written stay in the file.
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (!(written < 0 && errno == EINTR))
            return false;
    }
    return true;
}

} // namespace platform::file_calls
