// Another user's process holding a read lock on an old lock file: a child that opens the file
// read-only while it may (as a user did before the door made its lock files owner-only), becomes
// the user nobody, takes a shared record lock on the whole file and keeps it until let go. Only
// root can become another user: a test without that skips.
#pragma once

#include "support/lock_holding_child.h"

#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace test_support {

// Why a test of another user's locks cannot run here; empty when it can.
inline std::string foreign_user_missing()
{
    if (geteuid() != 0)
        return "needs root, to run a child as another user (nobody)";
    if (getpwnam("nobody") == nullptr)
        return "this system has no user nobody";
    return {};
}

// The child of the description above, or no holder when there is no user nobody.
class ForeignLockHolder : public LockHoldingChild {
public:
    explicit ForeignLockHolder(const std::string& path)
        : LockHoldingChild(read_lock_as_nobody(path))
    {
    }

private:
    static HeldLock read_lock_as_nobody(const std::string& path)
    {
        HeldLock lock { path, O_RDONLY, F_RDLCK };
        if (const passwd* nobody = getpwnam("nobody")) {
            lock.uid = nobody->pw_uid;
            lock.gid = nobody->pw_gid;
        } else {
            lock.path.clear(); // no such user: the child opens nothing and holds nothing
        }
        return lock;
    }
};

} // namespace test_support
