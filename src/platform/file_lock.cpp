// Record locks with fcntl, whole-file locks with flock.
#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {

namespace {

// A record lock request for `length` bytes from `offset` (0 bytes: to the end of the file,
// however long it grows).
struct flock request_for(long long offset, long long length, RecordLockKind kind)
{
    struct flock request { };
    request.l_type = kind == RecordLockKind::shared ? F_RDLCK : F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = static_cast<off_t>(length);
    return request;
}

} // namespace

bool try_record_lock(int fd)
{
    return try_record_lock_range(fd, 0, 0, RecordLockKind::exclusive);
}

pid_t record_lock_holder(int fd)
{
    // Any lock at all stands in the way of a write lock.
    return static_cast<pid_t>(record_lock_range_holder(fd, 0, 0, RecordLockKind::exclusive));
}

bool try_record_lock_range(int fd, long long offset, long long length, RecordLockKind kind)
{
    struct flock request = request_for(offset, length, kind);
    return fcntl(fd, F_SETLK, &request) == 0;
}

long record_lock_range_holder(int fd, long long offset, long long length, RecordLockKind asking)
{
    struct flock request = request_for(offset, length, asking);
    if (fcntl(fd, F_GETLK, &request) != 0)
        return -1;
    return request.l_type == F_UNLCK ? 0 : static_cast<long>(request.l_pid);
}

FileLockResult try_exclusive_file_lock(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return FileLockResult::TAKEN;
    return errno == EWOULDBLOCK ? FileLockResult::HELD_ELSEWHERE : FileLockResult::UNAVAILABLE;
}

} // namespace platform
