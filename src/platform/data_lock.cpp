// The data files' lock: fcntl record locks on a file that nothing else in the process opens, so
// that closing another descriptor can never drop it.
#include "platform/data_lock.h"

#include "platform/file_lock.h"
#include "platform/file_open.h"
#include "platform/lock_holders.h"
#include "platform/lock_wait.h"
#include "platform/process_state.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {
// How many holders in this process share the one lock (the outer one and those nested in it).
ProcessState<int> locks_held_state { ResetStage::session, 0 };
int& locks_held = locks_held_state.get();
} // namespace

DataFilesLock::DataFilesLock(const char* lock_file, std::int64_t bound_us)
{
    // Held already further up this process: a second descriptor of the lock file would let the
    // lock go when it closed, so the inner holder only counts.
    if (locks_held > 0) {
        nested_ = true;
        ++locks_held;
        return;
    }
    int fd = open_lock_file(lock_file);
    if (fd < 0) {
        problem_ = problem_with(lock_file);
        return;
    }
    // Each attempt takes the lock on the file the path names at that moment: a lock held only by
    // other users' processes is left behind on the old file when it is replaced, and a lock
    // taken on a file that another run replaced meanwhile is let go and taken anew.
    int open_error = 0;
    const auto reopen = [&]() {
        close(fd);
        fd = open_lock_file(lock_file);
        open_error = errno;
        return fd >= 0;
    };
    const LockWaitResult waited = wait_for_lock(
        [&]() -> LockAttempt {
            for (int round = 0; round < 16; ++round) {
                if (try_record_lock_range(fd, 0, 0, RecordLockKind::exclusive)) {
                    if (path_names_open_file(fd, lock_file))
                        return { LockAttempt::State::taken, 0, 0 };
                    if (!reopen())
                        return { LockAttempt::State::failed, 0, open_error };
                    continue;
                }
                const int error = errno;
                if (error != EAGAIN && error != EACCES && error != EINTR)
                    return { LockAttempt::State::failed, 0, error };
                if (const auto foreign = lock_held_only_by_other_users(fd);
                    foreign && replace_lock_file(lock_file)) {
                    replaced_ = replaced_lock_text(*foreign);
                    if (!reopen())
                        return { LockAttempt::State::failed, 0, open_error };
                    continue;
                }
                break;
            }
            const long holder = record_lock_range_holder(fd, 0, 0, RecordLockKind::exclusive);
            return { LockAttempt::State::held, holder > 0 ? holder : 0, 0 };
        },
        LockWaitPace { bound_us });
    if (!waited.acquired()) {
        switch (waited.outcome) {
        case LockWaitOutcome::timed_out:
            waited_out_ = true;
            problem_ = { lock_file, EWOULDBLOCK, lock_holder_text(waited.holder_pid, bound_us) };
            break;
        case LockWaitOutcome::ended:
            waited_out_ = true;
            problem_ = { lock_file, EINTR,
                "held by "
                    + (waited.holder_pid > 0 ? "process " + std::to_string(waited.holder_pid)
                                             : std::string("another process"))
                    + " when the session ended" };
            break;
        case LockWaitOutcome::acquired:
        case LockWaitOutcome::failed:
            problem_ = { lock_file, waited.error != 0 ? waited.error : EIO };
            break;
        }
        if (fd >= 0)
            close(fd);
        return;
    }
    fd_ = fd;
    ++locks_held;
}

DataFilesLock::~DataFilesLock()
{
    if (nested_) {
        --locks_held;
        return;
    }
    if (fd_ < 0)
        return;
    // Closing the only descriptor of the lock file lets the lock go.
    close(fd_);
    --locks_held;
}

bool holding_data_files_lock()
{
    return locks_held > 0;
}

} // namespace platform
