// The node lock doorbusy.fil: while it exists a play session runs on some node. The node that
// holds it also holds an advisory lock on it, so a file left behind by a killed door (no live
// holder) is taken over by the next caller instead of locking everyone out.
//
// With --all-nodes every node plays at once: each session holds a shared lock on doorbusy.fil
// (which keeps a one-at-a-time session out, and is kept out by one), and exclusive locks on
// the byte of its node and on a byte of its caller in vpoker.nodes. A lock of a killed session
// goes with it, so nothing is ever left behind to take over there.
#pragma once

#include <string>
#include <string_view>

namespace core {

enum class NodeLockResult {
    TAKEN, // this run holds the lock now
    BUSY, // a live session on another node holds it
    FAILED, // the lock file cannot be created
};

inline constexpr const char* NODE_LOCK_FILE = "doorbusy.fil";
// The all-nodes sessions' node and caller locks: byte N for node N, and one byte of the
// callers' part (from a hash of the caller's name) for each caller. Created once, left in place
// and always empty.
inline constexpr const char* NODE_SLOTS_FILE = "vpoker.nodes";

// What this session locks: with all_nodes its node (the drop file's node number) and its
// caller as well; without, the whole door.
struct NodeLockRequest {
    bool all_nodes = false;
    std::string_view node; // the drop file's node text
    std::string_view caller; // the caller's name as the BBS gave it
};

// What a try that FAILED could not do: create doorbusy.fil, or open it or vpoker.nodes, and the
// system's error.
struct NodeLockFailure {
    std::string file;
    bool creating = false;
    int error = 0;
};
NodeLockFailure node_lock_failure();
// The lock file the last try put aside because only other users' processes held it, in the
// sysop's words ("doorbusy.fil: held by process N of user U: replaced ..."); empty when none.
std::string node_lock_replacement();

// One create-if-absent step: of several nodes meeting an absent or stale lock at once,
// exactly one takes it (or, for all-nodes sessions, each of a different node and caller).
NodeLockResult try_node_lock(const NodeLockRequest& request = {});
// If this run holds the lock, lets it go; doorbusy.fil is deleted unless other all-nodes
// sessions still hold it. Never fails visibly.
void RELEASE_NODE_LOCK();

// The node number a drop file's node text names, 0 for a text that is no number: all such
// sessions share node 0 and so play one at a time.
int node_number(std::string_view node_text);
// Where a caller's lock lies in vpoker.nodes: the same for names that differ only in case and
// in spaces at either end.
long long caller_slot(std::string_view caller);
// The process that holds node N's all-nodes lock: 0 when no session plays on it, -1 when the
// file system cannot say.
long node_slot_holder(int node);
// The process that holds the lock of this caller (as caller_slot places it): 0 when the caller
// plays on no node, -1 when the file system cannot say.
long caller_slot_holder(std::string_view caller);
// The process of a one-at-a-time session, whose exclusive lock on doorbusy.fil keeps every
// all-nodes session out: 0 when none plays (all-nodes sessions share the lock), -1 when the
// file system cannot say.
long one_at_a_time_holder();
// The lock file and the process that keep this request out, as far as the file system can say
// (pid 0 when it cannot, or when the lock has just been let go).
struct NodeLockHolder {
    const char* file = NODE_LOCK_FILE;
    long pid = 0;
};
NodeLockHolder node_lock_holder(const NodeLockRequest& request);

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
