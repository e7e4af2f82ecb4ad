// The node lock across processes and hosts sharing the door's directory.
#include "core/node_lock.h"

#include "core/lifecycle_state.h"
#include "drivers/monitor_publisher.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// The descriptor that carries the advisory lock for as long as this run holds the node lock.
// POSIX record locks go with every descriptor of the file in the process, so nothing else
// here may open and close doorbusy.fil while it is held.
int lock_descriptor = -1;

bool try_advisory_lock(int fd)
{
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &request) == 0;
}

// The descriptor still names the file at the lock's path: a holder that ended between our
// open and our lock has removed it, and the path is free (or someone else's) again.
bool still_the_lock_file(int fd)
{
    struct stat by_descriptor {};
    struct stat by_path {};
    if (fstat(fd, &by_descriptor) != 0 || stat(NODE_LOCK_FILE, &by_path) != 0)
        return false;
    return by_descriptor.st_dev == by_path.st_dev && by_descriptor.st_ino == by_path.st_ino;
}

enum class Attempt { TAKEN, BUSY, FAILED, RETRY };

// A new lock file is made under a private name and locked before it is linked into place,
// so doorbusy.fil never exists unlocked while its creator lives.
Attempt create_new()
{
    // Nodes on several hosts may share the directory: the host's name keeps the names apart.
    char host[64] = "host";
    gethostname(host, sizeof host - 1);
    host[sizeof host - 1] = '\0';
    for (char* c = host; *c != '\0'; ++c)
        if (*c == '/')
            *c = '_';
    char private_name[128];
    std::snprintf(private_name, sizeof private_name, "doorbusy.%s.%ld.tmp", host, static_cast<long>(getpid()));
    int fd = open(private_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        unlink(private_name);
        fd = open(private_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (fd < 0)
        return Attempt::FAILED;
    if (!try_advisory_lock(fd)) {
        close(fd);
        unlink(private_name);
        return Attempt::FAILED;
    }
    int linked = link(private_name, NODE_LOCK_FILE);
    int link_error = errno;
    unlink(private_name);
    if (linked == 0) {
        lock_descriptor = fd;
        return Attempt::TAKEN;
    }
    close(fd);
    return link_error == EEXIST ? Attempt::RETRY : Attempt::FAILED;
}

// doorbusy.fil exists: busy while a live process holds its lock, ours when none does.
Attempt take_over_existing()
{
    int fd = open(NODE_LOCK_FILE, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Attempt::RETRY : Attempt::BUSY;
    if (!try_advisory_lock(fd)) {
        close(fd);
        return Attempt::BUSY;
    }
    if (!still_the_lock_file(fd)) {
        close(fd);
        return Attempt::RETRY;
    }
    lock_descriptor = fd;
    return Attempt::TAKEN;
}

} // namespace

NodeLockResult TAKE_NODE_LOCK()
{
    // Each retry follows a change another node made in the meantime; a handful is plenty.
    for (int round = 0; round < 16; ++round) {
        struct stat existing {};
        Attempt attempt = stat(NODE_LOCK_FILE, &existing) == 0 ? take_over_existing() : create_new();
        switch (attempt) {
        case Attempt::TAKEN:
            lock_held = true;
            return NodeLockResult::TAKEN;
        case Attempt::BUSY:
            return NodeLockResult::BUSY;
        case Attempt::FAILED:
            return NodeLockResult::FAILED;
        case Attempt::RETRY:
            break;
        }
    }
    return NodeLockResult::BUSY;
}

void reset_node_lock()
{
    if (lock_descriptor >= 0)
        close(lock_descriptor);
    lock_descriptor = -1;
    lock_held = false;
}

void RELEASE_NODE_LOCK()
{
    if (!lock_held)
        return;
    // The monitor socket is the lock holder's: it goes first, while no other session can have
    // made one at its name.
    drivers::remove_monitor_socket_file();
    // Unlink while the advisory lock is still held, so no node can lock the old file and
    // believe it holds the new one.
    // A file the sysop removed and another node made anew is that node's, and stays.
    if (lock_descriptor < 0 || still_the_lock_file(lock_descriptor))
        unlink(NODE_LOCK_FILE);
    if (lock_descriptor >= 0)
        close(lock_descriptor);
    lock_descriptor = -1;
    lock_held = false;
}

} // namespace core
