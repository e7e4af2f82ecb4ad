// Another user's process holding a read lock on an old lock file: a child that opens the file
// read-only while it may (as a user did before the door made its lock files owner-only), becomes
// the user nobody, takes a shared record lock on the whole file and keeps it until let go. Only
// root can become another user: a test without that skips.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// Why a test of another user's locks cannot run here; empty when it can.
inline std::string foreign_user_missing()
{
    if (geteuid() != 0)
        return "needs root, to run a child as another user (nobody)";
    if (getpwnam("nobody") == nullptr)
        return "this system has no user nobody";
    return {};
}

class ForeignLockHolder {
public:
    explicit ForeignLockHolder(const std::string& path)
    {
        const passwd* nobody = getpwnam("nobody");
        int ready[2];
        if (nobody == nullptr || pipe(ready) != 0)
            return;
        if (pipe(release_) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            const int fd = open(path.c_str(), O_RDONLY);
            struct flock request { };
            request.l_type = F_RDLCK;
            request.l_whence = SEEK_SET;
            // Dumpable again after the change of user, as any program the user starts is: the
            // owner of /proc/PID is then that user, not root.
            const bool held = fd >= 0 && setgid(gid) == 0 && setuid(uid) == 0 && getuid() == uid
                && prctl(PR_SET_DUMPABLE, 1) == 0 && fcntl(fd, F_SETLK, &request) == 0;
            const char answer = held ? 'y' : 'n';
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
    ~ForeignLockHolder()
    {
        if (pid_ <= 0)
            return;
        // Killed, not only told: a holder forked later keeps a copy of this one's pipe.
        close(release_[1]);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ForeignLockHolder(const ForeignLockHolder&) = delete;
    ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;

    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_[2] = { -1, -1 };
    bool holding_ = false;
};

} // namespace test_support
