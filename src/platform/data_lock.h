// The one lock on the data directory's shared files (the records, the tournament files and the
// journals of their changes): a POSIX record lock on a lock file of its own, waited for, held
// while a run reads the files it is about to change and makes the changes, and let go when the
// object goes. Every run takes it the same way and holds nothing else while it waits, so runs
// on several nodes that change the files at once take turns. The lock file is created once and
// left in place (removing it would let two runs lock two different files); it stays empty and
// owner-only, so that no other user can hold it.
//
// The wait is a lock wait of the event loop (platform/lock_wait.h): it has a bound, and the
// session's end (a hang-up, a signal, the time limit) ends it at once. A run that does not get
// the lock is told who held it.
#pragma once

#include "platform/file_problem.h"

#include <cstdint>
#include <string>

namespace platform {

// How long a run waits for the data files' lock before it gives up: long enough for any other
// run's save (a few synced writes), short enough for a caller who sees nothing meanwhile.
inline constexpr std::int64_t DATA_LOCK_BOUND_US = 5'000'000;

class DataFilesLock {
public:
    explicit DataFilesLock(const char* lock_file, std::int64_t bound_us = DATA_LOCK_BOUND_US);
    ~DataFilesLock();
    DataFilesLock(const DataFilesLock&) = delete;
    DataFilesLock& operator=(const DataFilesLock&) = delete;

    bool held() const { return fd_ >= 0 || nested_; }
    // Why the lock is not held: the lock file could not be opened or locked, or another process
    // held it past the bound (the problem then names that process), or the session ended first.
    const FileProblem& problem() const { return problem_; }
    // The lock was there to be had but not within the wait: another process held it past the
    // bound, or the session ended while it did.
    bool waited_out() const { return waited_out_; }
    // How a lock held only by other users' processes was put aside ("held by process N of user
    // U: replaced ..."); empty when none was.
    const std::string& replaced() const { return replaced_; }

private:
    int fd_ = -1;
    bool nested_ = false;
    bool waited_out_ = false;
    FileProblem problem_;
    std::string replaced_;
};

// True while this process holds the lock.
bool holding_data_files_lock();

} // namespace platform
