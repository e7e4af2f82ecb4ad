// Who holds the record locks on an open file, from the kernel's table of locks (/proc/locks),
// and whose processes they are. A lock file is the door's user's alone, but a user who opened it
// before it was made owner-only keeps that descriptor and may hold a lock on it for ever; a lock
// that only other users' processes hold is no session of the door, and the file is replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One lock of the kernel's table: the process that holds it and the file it lies on.
struct LockTableEntry {
    long pid = 0;
    unsigned long device_major = 0;
    unsigned long device_minor = 0;
    unsigned long long inode = 0;
};

// One line of /proc/locks ("1: POSIX  ADVISORY  READ 1234 08:01:5678 0 EOF"); nothing for a
// line that is malformed, too long, or a request still waiting ("1: -> POSIX ...").
std::optional<LockTableEntry> parse_lock_table_line(std::string_view line);

// A holder of a lock on the file who is not of this process's user.
struct ForeignLockHolder {
    long pid = 0;
    unsigned long uid = 0;
    std::string user; // the user's name, or the uid in digits when it has none
};

// The first holder when every process holding a lock on the open file is another user's (the
// owner of /proc/PID); nothing when none holds one, when any holder is this user's, or when a
// holder's user cannot be told (waiting is then the safe side).
std::optional<ForeignLockHolder> lock_held_only_by_other_users(int fd);

// Puts a fresh empty owner-only file at the lock file's path: made under a private name in the
// same directory and renamed over the old one, whose locks then lie on a file no name leads
// to. The caller opens and locks the path anew, and checks after the lock that the path still
// names its file (another run may have replaced it meanwhile). False when it could not.
bool replace_lock_file(const char* path);

// The sysop's words: "held by process 1234 of user nobody: replaced with a file of the door's
// user alone".
std::string replaced_lock_text(const ForeignLockHolder& holder);

} // namespace platform
