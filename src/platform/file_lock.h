// Advisory locks on an open file, never waited for: the POSIX record lock that the node lock
// holds (it goes with every descriptor this process has of the file), and the whole-file lock
// that keeps other openers off a drop file the door writes back; and which process holds the
// record lock of a file.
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

enum class FileLockResult {
    TAKEN,
    HELD_ELSEWHERE, // another open of the file holds a lock on it
    UNAVAILABLE, // the file system takes no locks (the file is used unlocked)
};

// An exclusive lock on the whole file (flock), for as long as the descriptor stays open.
FileLockResult try_exclusive_file_lock(int fd);

} // namespace platform
