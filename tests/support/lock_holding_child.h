// Another process holding a record lock on a file until it is let go: a child that opens the
// file, takes the lock (after becoming another user, when asked to) and keeps it until the test
// lets it go or the object goes. Both a stuck run of the door's own user and another user's
// process are this child.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

struct HeldLock {
    std::string path;
    int open_flags = O_RDWR | O_CREAT;
    short type = F_WRLCK;
    long long offset = 0;
    long long length = 0; // 0: to the end of the file, however long it grows
    // The user the child becomes after opening the file; -1: it stays the test's.
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
};

class LockHoldingChild {
public:
    explicit LockHoldingChild(const HeldLock& lock)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        if (pipe(release_) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            const int fd = open(lock.path.c_str(), lock.open_flags, 0600);
            struct flock request { };
            request.l_type = lock.type;
            request.l_whence = SEEK_SET;
            request.l_start = static_cast<off_t>(lock.offset);
            request.l_len = static_cast<off_t>(lock.length);
            // Dumpable again after a change of user, as any program the user starts is: the owner
            // of /proc/PID is then that user, not root.
            const bool became = lock.uid == static_cast<uid_t>(-1)
                || (setgid(lock.gid) == 0 && setuid(lock.uid) == 0 && getuid() == lock.uid
                    && prctl(PR_SET_DUMPABLE, 1) == 0);
            const char answer = fd >= 0 && became && fcntl(fd, F_SETLK, &request) == 0 ? 'y' : 'n';
            [[maybe_unused]] ssize_t written = write(ready[1], &answer, 1);
            char byte;
            [[maybe_unused]] ssize_t got = read(release_[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char answer = 'n';
        holding_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~LockHoldingChild() { let_go(); }
    LockHoldingChild(const LockHoldingChild&) = delete;
    LockHoldingChild& operator=(const LockHoldingChild&) = delete;

    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

    // The lock goes with the child. Killed, not only told: a holder forked later keeps a copy of
    // this one's pipe, so closing it would not end the child.
    void let_go()
    {
        if (pid_ <= 0)
            return;
        close(release_[1]);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = { -1, -1 };
    bool holding_ = false;
};

} // namespace test_support
