// The node lock across processes and hosts sharing the door's directory.
#include "core/node_lock.h"

#include "core/lifecycle_state.h"
#include "drivers/monitor_publisher.h"
#include "platform/data_files.h"
#include "platform/entropy.h"
#include "platform/file_descriptor.h"
#include "platform/file_lock.h"
#include "platform/file_open.h"
#include "platform/host_name.h"
#include "platform/process_state.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace core {

namespace {

// The descriptor that carries the advisory lock for as long as this run holds the node lock.
// POSIX record locks go with every descriptor of the file in the process, so nothing else
// here may open and close doorbusy.fil while it is held.
// A reset lets go of a lock this run still holds without touching the file (the directory it was
// taken in may be gone).
platform::ProcessState<int> lock_descriptor_state { platform::ResetStage::session, -1,
    [](int& fd) { platform::close_descriptor(fd); } };
int& lock_descriptor = lock_descriptor_state.get();
// This run's private name, while its removal after the link has failed: tried again when the
// lock is let go.
platform::ProcessState<std::string> private_name_left_state { platform::ResetStage::session };
std::string& private_name_left = private_name_left_state.get();

constexpr std::string_view PRIVATE_NAME_START = "doorbusy.";
constexpr std::string_view PRIVATE_NAME_END = ".tmp";

// Private names that their makers could not remove (a failed unlink, a kill between the link
// and the removal): a second name of the lock file this run holds goes at once; another goes
// when no live process holds its record lock (a node making its lock file holds it from the
// file's creation). Called while this run holds the node lock; the lock file itself is never
// opened here, so its record lock stays.
void remove_left_private_names()
{
    for (const std::string& name :
        platform::names_in_working_directory(PRIVATE_NAME_START, PRIVATE_NAME_END)) {
        if (name == NODE_LOCK_FILE)
            continue;
        if (platform::path_names_open_file(lock_descriptor, name.c_str())) {
            platform::remove_file(name.c_str());
            continue;
        }
        platform::FileDescriptor fd(platform::open_existing_for_update(name.c_str()));
        if (fd.valid() && platform::try_record_lock(fd.get()))
            platform::remove_file(name.c_str());
    }
}

// The descriptor still names the file at the lock's path: a holder that ended between our
// open and our lock has removed it, and the path is free (or someone else's) again.
bool still_the_lock_file(int fd)
{
    return platform::path_names_open_file(fd, NODE_LOCK_FILE);
}

enum class Attempt { TAKEN, BUSY, FAILED, RETRY };

// A new lock file is made under a private name and locked before it is linked into place,
// so doorbusy.fil never exists unlocked while its creator lives.
Attempt create_new()
{
    // Nodes on several hosts may share the directory: the host's name keeps the names apart.
    char host[64] = "host";
    platform::copy_host_name(host, sizeof host);
    for (char* c = host; *c != '\0'; ++c)
        if (*c == '/')
            *c = '_';
    char private_name[128];
    std::snprintf(private_name, sizeof private_name, "doorbusy.%s.%ld.tmp", host,
        static_cast<long>(platform::process_id()));
    platform::FileDescriptor fd(platform::create_new_file(private_name));
    if (!fd.valid() && errno == EEXIST) {
        platform::remove_file(private_name);
        fd.reset(platform::create_new_file(private_name));
    }
    if (!fd.valid())
        return Attempt::FAILED;
    if (!platform::try_record_lock(fd.get())) {
        fd.reset();
        platform::remove_file(private_name);
        return Attempt::FAILED;
    }
    bool linked = platform::link_file(private_name, NODE_LOCK_FILE);
    int link_error = errno;
    if (!platform::remove_file(private_name) && linked)
        private_name_left = private_name;
    if (linked) {
        lock_descriptor = fd.release();
        return Attempt::TAKEN;
    }
    return link_error == EEXIST ? Attempt::RETRY : Attempt::FAILED;
}

// doorbusy.fil exists: busy while a live process holds its lock, ours when none does.
Attempt take_over_existing()
{
    platform::FileDescriptor fd(platform::open_existing_for_update(NODE_LOCK_FILE));
    if (!fd.valid())
        return errno == ENOENT ? Attempt::RETRY : Attempt::BUSY;
    if (!platform::try_record_lock(fd.get()))
        return Attempt::BUSY;
    if (!still_the_lock_file(fd.get()))
        return Attempt::RETRY;
    lock_descriptor = fd.release();
    return Attempt::TAKEN;
}

} // namespace

NodeLockStatus node_lock_status()
{
    // Closing a descriptor of the file would let go of this run's own lock.
    if (lock_held)
        return { NodeLockState::HELD, static_cast<long>(platform::process_id()) };
    if (!platform::file_exists(NODE_LOCK_FILE))
        return {};
    platform::FileDescriptor fd(platform::open_existing_for_update(NODE_LOCK_FILE));
    if (!fd.valid())
        return errno == ENOENT ? NodeLockStatus {} : NodeLockStatus { NodeLockState::HELD, 0 };
    const long holder = platform::record_lock_holder(fd.get());
    if (holder == 0)
        return { NodeLockState::STALE, 0 };
    // A lock that cannot be asked about counts as held: waiting is the safe side.
    return { NodeLockState::HELD, holder > 0 ? holder : 0 };
}

NodeLockResult try_node_lock()
{
    // Each retry follows a change another node made in the meantime; a handful is plenty.
    for (int round = 0; round < 16; ++round) {
        Attempt attempt = platform::file_exists(NODE_LOCK_FILE) ? take_over_existing() : create_new();
        switch (attempt) {
        case Attempt::TAKEN:
            lock_held = true;
            remove_left_private_names();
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
        platform::remove_file(NODE_LOCK_FILE);
    if (!private_name_left.empty())
        platform::remove_file(private_name_left.c_str());
    private_name_left.clear();
    platform::close_descriptor(lock_descriptor);
    lock_descriptor = -1;
    lock_held = false;
}

} // namespace core
