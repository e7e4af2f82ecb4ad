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
#include "platform/lock_holders.h"
#include "platform/process_state.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace core {

namespace {

// What this run holds. POSIX record locks go with every descriptor of the file in the process,
// so nothing else here may open and close doorbusy.fil or vpoker.nodes while they are held.
struct HeldNodeLock {
    // The descriptor that carries the advisory lock on doorbusy.fil.
    int lock_descriptor = -1;
    // The kind of that lock: shared for an all-nodes session.
    platform::RecordLockKind kind = platform::RecordLockKind::exclusive;
    // vpoker.nodes, carrying the node's and the caller's locks of an all-nodes session.
    int slots_descriptor = -1;
    int node = 0; // the node whose lock that is
    // This run's private name, while its removal after the link has failed: tried again when
    // the lock is let go.
    std::string private_name_left;
    NodeLockFailure failure; // what the last try that failed could not do
    // A lock file put aside because only other users' processes held it, in the sysop's words.
    std::string replaced;
};
// A reset lets go of the locks this run still holds without touching the files (the directory
// they were taken in may be gone).
void let_go_of_held_locks(HeldNodeLock& held)
{
    platform::close_descriptor(held.lock_descriptor);
    platform::close_descriptor(held.slots_descriptor);
}
platform::ProcessState<HeldNodeLock> held_state { platform::ResetStage::session, let_go_of_held_locks };
HeldNodeLock& held = held_state.get();

// The byte ranges of vpoker.nodes: the nodes' numbers first, then the callers' part.
constexpr long long CALLER_SLOTS_START = 1LL << 20;
constexpr long long CALLER_SLOT_COUNT = 1LL << 30;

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
        if (platform::path_names_open_file(held.lock_descriptor, name.c_str())) {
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

// A lock file whose every lock holder is another user's process (one who opened it before it
// was made owner-only) holds up no session of the door: a fresh file of this user takes its
// name, and the next try locks that. A holder of this user, live or stuck, is waited for.
bool replaced_if_held_by_others_alone(int fd, const char* file)
{
    const std::optional<platform::ForeignLockHolder> foreign = platform::lock_held_only_by_other_users(fd);
    if (!foreign || !platform::replace_lock_file(file))
        return false;
    held.replaced = std::string(file) + ": " + platform::replaced_lock_text(*foreign);
    return true;
}

// Keeps what could not be done, with errno, for the sysop's reason.
Attempt failed(const char* file, bool creating)
{
    held.failure = { file, creating, errno };
    return Attempt::FAILED;
}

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
    platform::FileDescriptor fd(platform::create_new_lock_file(private_name));
    if (!fd.valid() && errno == EEXIST) {
        platform::remove_file(private_name);
        fd.reset(platform::create_new_lock_file(private_name));
    }
    if (!fd.valid())
        return failed(NODE_LOCK_FILE, true);
    // Between the file's creation and its lock, a node that has just taken the node lock may
    // take the private name for one a killed maker left (remove_left_private_names): it locks
    // the file for a moment, or removes it. Neither is a file error: the next round looks again,
    // and finds that node's doorbusy.fil.
    if (!platform::try_record_lock_range(fd.get(), 0, 0, held.kind)) {
        const int lock_error = errno;
        const Attempt attempt
            = lock_error == EAGAIN || lock_error == EACCES ? Attempt::RETRY : failed(NODE_LOCK_FILE, true);
        fd.reset();
        platform::remove_file(private_name);
        return attempt;
    }
    bool linked = platform::link_file(private_name, NODE_LOCK_FILE);
    int link_error = errno;
    if (!platform::remove_file(private_name) && linked)
        held.private_name_left = private_name;
    if (linked) {
        held.lock_descriptor = fd.release();
        return Attempt::TAKEN;
    }
    errno = link_error;
    // EEXIST: another node linked its own first; ENOENT: the private name was taken away.
    return link_error == EEXIST || link_error == ENOENT ? Attempt::RETRY : failed(NODE_LOCK_FILE, true);
}

// doorbusy.fil exists: busy while a live process holds its lock, ours when none does.
Attempt take_over_existing()
{
    platform::FileDescriptor fd(platform::open_existing_for_update(NODE_LOCK_FILE));
    // A lock file that is there and cannot be opened says nothing of who plays: it is a file
    // error, whether or not other sessions play.
    if (!fd.valid())
        return errno == ENOENT ? Attempt::RETRY : failed(NODE_LOCK_FILE, false);
    // A file an older version made for everyone to read becomes this user's alone, whoever then
    // gets the lock.
    platform::keep_lock_file_private(fd.get());
    if (!platform::try_record_lock_range(fd.get(), 0, 0, held.kind))
        return replaced_if_held_by_others_alone(fd.get(), NODE_LOCK_FILE) ? Attempt::RETRY : Attempt::BUSY;
    if (!still_the_lock_file(fd.get()))
        return Attempt::RETRY;
    held.lock_descriptor = fd.release();
    return Attempt::TAKEN;
}

// The all-nodes session's own locks in vpoker.nodes, once it holds doorbusy.fil shared: busy
// while another session plays on its node or for its caller.
NodeLockResult take_node_and_caller(const NodeLockRequest& request)
{
    const int node = node_number(request.node);
    constexpr auto exclusive = platform::RecordLockKind::exclusive;
    // Each retry follows a replacement of the file, by this run or another.
    for (int round = 0; round < 16; ++round) {
        platform::FileDescriptor fd(platform::open_lock_file(NODE_SLOTS_FILE));
        if (!fd.valid()) {
            failed(NODE_SLOTS_FILE, false);
            return NodeLockResult::FAILED;
        }
        if (!platform::try_record_lock_range(fd.get(), node, 1, exclusive)
            || !platform::try_record_lock_range(fd.get(), caller_slot(request.caller), 1, exclusive)) {
            if (replaced_if_held_by_others_alone(fd.get(), NODE_SLOTS_FILE))
                continue;
            return NodeLockResult::BUSY;
        }
        // Locks on a file that another run has replaced meanwhile keep no one out.
        if (!platform::path_names_open_file(fd.get(), NODE_SLOTS_FILE))
            continue;
        held.slots_descriptor = fd.release();
        held.node = node;
        return NodeLockResult::TAKEN;
    }
    return NodeLockResult::BUSY;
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

int node_number(std::string_view node_text)
{
    while (!node_text.empty() && node_text.front() == ' ')
        node_text.remove_prefix(1);
    while (!node_text.empty() && node_text.back() == ' ')
        node_text.remove_suffix(1);
    if (node_text.empty() || node_text.size() > 6)
        return 0;
    int number = 0;
    for (char digit : node_text) {
        if (digit < '0' || digit > '9')
            return 0;
        number = number * 10 + (digit - '0');
    }
    return number;
}

long long caller_slot(std::string_view caller)
{
    while (!caller.empty() && caller.front() == ' ')
        caller.remove_prefix(1);
    while (!caller.empty() && caller.back() == ' ')
        caller.remove_suffix(1);
    // FNV-1a over the name in capitals: two callers share a byte only by a rare collision, and
    // then the later one is told the door is busy, never let in twice.
    std::uint64_t hash = 14695981039346656037ULL;
    for (char character : caller) {
        const char upper
            = character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
        hash ^= static_cast<unsigned char>(upper);
        hash *= 1099511628211ULL;
    }
    return CALLER_SLOTS_START + static_cast<long long>(hash % static_cast<std::uint64_t>(CALLER_SLOT_COUNT));
}

namespace {

// The holder of a byte range of vpoker.nodes, asked through this run's own descriptor when it
// has one.
long slots_range_holder(long long offset)
{
    if (held.slots_descriptor >= 0)
        return platform::record_lock_range_holder(held.slots_descriptor, offset, 1);
    platform::FileDescriptor fd(platform::open_existing_for_update(NODE_SLOTS_FILE));
    if (!fd.valid())
        return errno == ENOENT ? 0 : -1;
    return platform::record_lock_range_holder(fd.get(), offset, 1);
}

} // namespace

long node_slot_holder(int node)
{
    // This run's own descriptor is asked when it has one: closing a second one would let its
    // locks go (and a process is never told of its own locks).
    if (held.slots_descriptor >= 0 && node == held.node)
        return static_cast<long>(platform::process_id());
    return slots_range_holder(node);
}

long caller_slot_holder(std::string_view caller)
{
    return slots_range_holder(caller_slot(caller));
}

long one_at_a_time_holder()
{
    if (lock_held)
        return held.kind == platform::RecordLockKind::exclusive ? static_cast<long>(platform::process_id())
                                                                : 0;
    platform::FileDescriptor fd(platform::open_existing_for_update(NODE_LOCK_FILE));
    if (!fd.valid())
        return errno == ENOENT ? 0 : -1;
    return platform::record_lock_range_holder(fd.get(), 0, 0, platform::RecordLockKind::shared);
}

NodeLockFailure node_lock_failure()
{
    return held.failure;
}

std::string node_lock_replacement()
{
    return held.replaced;
}

NodeLockHolder node_lock_holder(const NodeLockRequest& request)
{
    if (!request.all_nodes)
        return { NODE_LOCK_FILE, node_lock_status().holder_pid };
    if (const long holder = one_at_a_time_holder(); holder != 0)
        return { NODE_LOCK_FILE, holder > 0 ? holder : 0 };
    if (const long holder = node_slot_holder(node_number(request.node)); holder != 0)
        return { NODE_SLOTS_FILE, holder > 0 ? holder : 0 };
    const long holder = caller_slot_holder(request.caller);
    return { NODE_SLOTS_FILE, holder > 0 ? holder : 0 };
}

NodeLockResult try_node_lock(const NodeLockRequest& request)
{
    held.kind = request.all_nodes ? platform::RecordLockKind::shared : platform::RecordLockKind::exclusive;
    held.replaced.clear();
    NodeLockResult result = NodeLockResult::BUSY;
    // Each retry follows a change another node made in the meantime; a handful is plenty.
    for (int round = 0; round < 16 && result == NodeLockResult::BUSY; ++round) {
        Attempt attempt = platform::file_exists(NODE_LOCK_FILE) ? take_over_existing() : create_new();
        if (attempt == Attempt::RETRY)
            continue;
        result = attempt == Attempt::TAKEN ? NodeLockResult::TAKEN
            : attempt == Attempt::BUSY     ? NodeLockResult::BUSY
                                           : NodeLockResult::FAILED;
        break;
    }
    if (result != NodeLockResult::TAKEN)
        return result;
    lock_held = true;
    remove_left_private_names();
    if (request.all_nodes) {
        result = take_node_and_caller(request);
        if (result != NodeLockResult::TAKEN)
            RELEASE_NODE_LOCK();
    }
    return result;
}

void RELEASE_NODE_LOCK()
{
    if (!lock_held)
        return;
    // The monitor socket is the lock holder's: it goes first, while no other session can have
    // made one at its name.
    drivers::remove_monitor_socket_file();
    // The node's and the caller's locks go with the only descriptor of vpoker.nodes.
    platform::close_descriptor(held.slots_descriptor);
    held.slots_descriptor = -1;
    // Unlink while the advisory lock is still held, so no node can lock the old file and
    // believe it holds the new one. A shared lock becomes an exclusive one first, which it can
    // only while no other all-nodes session holds the file: the last one out removes it, and
    // until then it stays for the others (a session that opened it meanwhile finds its name
    // gone once it has its lock, and makes the file anew).
    // A file the sysop removed and another node made anew is that node's, and stays.
    const bool only_holder = held.lock_descriptor < 0 || held.kind == platform::RecordLockKind::exclusive
        || platform::try_record_lock_range(held.lock_descriptor, 0, 0, platform::RecordLockKind::exclusive);
    if (only_holder && (held.lock_descriptor < 0 || still_the_lock_file(held.lock_descriptor)))
        platform::remove_file(NODE_LOCK_FILE);
    if (!held.private_name_left.empty())
        platform::remove_file(held.private_name_left.c_str());
    held.private_name_left.clear();
    platform::close_descriptor(held.lock_descriptor);
    held.lock_descriptor = -1;
    lock_held = false;
}

} // namespace core
