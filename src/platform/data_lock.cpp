// The data files' lock: fcntl record locks on a file that nothing else in the process opens, so
// that closing another descriptor can never drop it.
#include "platform/data_lock.h"

#include "platform/file_lock.h"
#include "platform/file_open.h"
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
    const int fd = open_lock_file(lock_file);
    if (fd < 0) {
        problem_ = problem_with(lock_file);
        return;
    }
    const LockWaitResult waited
        = wait_for_record_lock(fd, 0, 0, RecordLockKind::exclusive, LockWaitPace { bound_us });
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
