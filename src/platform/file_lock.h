// Advisory locks on an open file, never waited for: the POSIX record locks that the node lock
// holds (they go with every descriptor this process has of the file), the whole-file lock that
// keeps other openers off a drop file the door writes back, and which process holds a record
// lock.
#pragma once

#include <sys/types.h>

namespace platform {

// A write lock on the whole file by record locking; false when another process holds one or
// the lock cannot be set.
bool try_record_lock(int fd);
// The process that holds a record lock on any part of the file (the kernel's word, so no
// process can claim another's lock); 0 when none does, -1 when the lock cannot be asked. Asking
// takes no lock: the caller may be any process, but not the holder itself, whose own locks on
// the file go when it closes any descriptor of it.
pid_t record_lock_holder(int fd);

// A record lock on `length` bytes from `offset` (which may lie past the end of the file):
// shared ones are held by many processes at once and keep every exclusive one out, an
// exclusive one keeps out all others. A process that holds a lock on the range already has it
// changed to the kind asked for when no other process is in the way. False when another
// process holds a lock in the way, or the lock cannot be set.
enum class RecordLockKind { shared, exclusive };
bool try_record_lock_range(int fd, long long offset, long long length, RecordLockKind kind);
// The process that holds a lock on any byte of the range that stands in the way of a lock of
// `asking` kind (a shared lock is in the way of an exclusive one only); 0 when none does, -1
// when the lock cannot be asked. A length of 0 reaches to the end of the file, however long.
long record_lock_range_holder(
    int fd, long long offset, long long length, RecordLockKind asking = RecordLockKind::exclusive);

enum class FileLockResult {
    TAKEN,
    HELD_ELSEWHERE, // another open of the file holds a lock on it
    UNAVAILABLE, // the file system takes no locks (the file is used unlocked)
};

// An exclusive lock on the whole file (flock), for as long as the descriptor stays open.
FileLockResult try_exclusive_file_lock(int fd);

} // namespace platform
