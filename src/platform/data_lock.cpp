// The data files' lock: fcntl record locks on a file that nothing else in the process opens, so
// that closing another descriptor can never drop it.
#include "platform/data_lock.h"

#include "platform/file_calls.h"
#include "platform/process_state.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
// How many holders in this process share the one lock (the outer one and those nested in it).
ProcessState<int> locks_held_state { ResetStage::session, 0 };
int& locks_held = locks_held_state.get();
} // namespace

DataFilesLock::DataFilesLock(const char* lock_file)
{
    // Held already further up this process: a second descriptor of the lock file would let the
    // lock go when it closed, so the inner holder only counts.
    if (locks_held > 0) {
        nested_ = true;
        ++locks_held;
        return;
    }
    const int fd
        = file_calls::open_file(lock_file, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        problem_ = problem_with(lock_file);
        return;
    }
    struct flock request { };
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    int result;
    do
        result = fcntl(fd, F_SETLKW, &request);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        problem_ = problem_with(lock_file);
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
