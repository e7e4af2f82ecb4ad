// The node lock doorbusy.fil: while it exists a play session runs on some node. The node that
// holds it also holds an advisory lock on it, so a file left behind by a killed door (no live
// holder) is taken over by the next caller instead of locking everyone out.
#pragma once

namespace core {

enum class NodeLockResult {
    TAKEN, // this run holds the lock now
    BUSY, // a live session on another node holds it
    FAILED, // the lock file cannot be created
};

inline constexpr const char* NODE_LOCK_FILE = "doorbusy.fil";

// One create-if-absent step: of several nodes meeting an absent or stale lock at once,
// exactly one takes it.
NodeLockResult try_node_lock();
// If this run holds the lock and doorbusy.fil exists, deletes it. Never fails visibly.
void RELEASE_NODE_LOCK();

// What doorbusy.fil says without touching it: no file, a live session's lock (with the
// process that holds it, 0 when the file system cannot say which), or a file no live process
// holds, which a killed door left and the next caller takes over.
enum class NodeLockState { FREE, HELD, STALE };
struct NodeLockStatus {
    NodeLockState state = NodeLockState::FREE;
    long holder_pid = 0;
};
NodeLockStatus node_lock_status();

} // namespace core
