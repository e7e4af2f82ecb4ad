// Record locks with fcntl, whole-file locks with flock.
#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {

bool try_record_lock(int fd)
{
    struct flock request { };
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &request) == 0;
}

pid_t record_lock_holder(int fd)
{
    struct flock question { };
    question.l_type = F_WRLCK; // any lock at all stands in the way of a write lock
    question.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &question) != 0)
        return -1;
    return question.l_type == F_UNLCK ? 0 : question.l_pid;
}

bool try_record_lock_range(int fd, long long offset, long long length, RecordLockKind kind)
{
    struct flock request { };
    request.l_type = kind == RecordLockKind::shared ? F_RDLCK : F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = static_cast<off_t>(length);
    return fcntl(fd, F_SETLK, &request) == 0;
}

long record_lock_range_holder(int fd, long long offset, long long length, RecordLockKind asking)
{
    struct flock request { };
    request.l_type = asking == RecordLockKind::shared ? F_RDLCK : F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = static_cast<off_t>(length);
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
