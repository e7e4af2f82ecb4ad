// The one lock on the data directory's shared files (the records, the tournament files and the
// journals of their changes): a POSIX record lock on a lock file of its own, waited for, held
// while a run reads the files it is about to change and makes the changes, and let go when the
// object goes. Every run takes it the same way and holds nothing else while it waits, so runs
// on several nodes that change the files at once take turns. The lock file is created once and
// left in place (removing it would let two runs lock two different files); it stays empty.
#pragma once

#include "platform/file_problem.h"

#include <string>

namespace platform {

class DataFilesLock {
public:
    explicit DataFilesLock(const char* lock_file);
    ~DataFilesLock();
    DataFilesLock(const DataFilesLock&) = delete;
    DataFilesLock& operator=(const DataFilesLock&) = delete;

    bool held() const { return fd_ >= 0 || nested_; }
    // Why the lock is not held: the lock file could not be opened or locked.
    const FileProblem& problem() const { return problem_; }

private:
    int fd_ = -1;
    bool nested_ = false;
    FileProblem problem_;
};

// True while this process holds the lock.
bool holding_data_files_lock();

} // namespace platform
