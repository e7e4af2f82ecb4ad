// Lock waits, driven on a clock that only the event loop's waits move: a lock another process
// holds is waited for up to its bound and no longer, with that process named; the session's end
// stops a wait at once; a session that has ended gets one attempt and no wait; and lock files
// are the door's user's alone whatever the umask, an old one that others could open tightened.
#include "platform/data_lock.h"
#include "platform/file_lock.h"
#include "platform/file_open.h"
#include "platform/lock_wait.h"
#include "platform/signals.h"

#include "support/clock_moved_by_waits.h"
#include "support/lock_holding_child.h"
#include "support/scratch_directory.h"
#include "support/working_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test_support::ClockMovedByWaits;
using test_support::ScratchDirectory;

constexpr std::int64_t SECOND_US = 1'000'000;

// ---- The bound and the holder ----

TEST(LockWait, ALockHeldByAnotherProcessIsWaitedForUpToItsBoundAndItsHolderNamed)
{
    ScratchDirectory directory;
    const std::string path = directory.file_path("vpoker.lck");
    test_support::LockHoldingChild holder({ path, O_RDWR | O_CREAT, F_WRLCK });
    ASSERT_TRUE(holder.holding());
    const int fd = platform::open_lock_file(path.c_str());
    ASSERT_GE(fd, 0);
    for (auto kind : { platform::RecordLockKind::exclusive, platform::RecordLockKind::shared }) {
        ClockMovedByWaits clock;
        platform::LockWaitResult result;
        const std::int64_t taken = ClockMovedByWaits::us_taken([&] {
            result = platform::wait_for_record_lock(fd, 0, 0, kind, platform::LockWaitPace { 5 * SECOND_US });
        });
        EXPECT_EQ(result.outcome, platform::LockWaitOutcome::timed_out);
        EXPECT_EQ(result.holder_pid, holder.pid());
        // Never past the bound, and not given up before it.
        EXPECT_EQ(taken, 5 * SECOND_US);
    }
    close(fd);
}

TEST(LockWait, TheBoundIsWaitedOutInPausesOfTheLoopAndALockThatComesIsTaken)
{
    ClockMovedByWaits clock;
    const std::int64_t start = platform::clock().monotonic_us();
    int attempts = 0;
    // Held for 2 s of the clock, then free.
    const platform::LockWaitResult result = platform::wait_for_lock(
        [&]() -> platform::LockAttempt {
            ++attempts;
            if (platform::clock().monotonic_us() - start < 2 * SECOND_US)
                return { platform::LockAttempt::State::held, 77, 0 };
            return { platform::LockAttempt::State::taken, 0, 0 };
        },
        platform::LockWaitPace { 5 * SECOND_US, SECOND_US / 2 });
    EXPECT_EQ(result.outcome, platform::LockWaitOutcome::acquired);
    EXPECT_EQ(platform::clock().monotonic_us() - start, 2 * SECOND_US);
    // An attempt each pause: the loop slept in between rather than trying again at once.
    EXPECT_EQ(attempts, 5);
}

TEST(LockWait, ALockThatCannotBeHadAtAllEndsTheWaitWithItsError)
{
    ClockMovedByWaits clock;
    const platform::LockWaitResult result = platform::wait_for_record_lock(
        -1, 0, 0, platform::RecordLockKind::exclusive, platform::LockWaitPace { 5 * SECOND_US });
    EXPECT_EQ(result.outcome, platform::LockWaitOutcome::failed);
    EXPECT_EQ(result.error, EBADF);
}

// ---- The session's end ----

TEST(LockWait, TheSessionsEndStopsTheWaitAtOnce)
{
    ClockMovedByWaits clock;
    const std::int64_t start = platform::clock().monotonic_us();
    // The caller hangs up 1.5 s into the wait.
    platform::set_lock_wait_stop([start] { return platform::clock().monotonic_us() - start >= 1'500'000; });
    const platform::LockWaitResult result = platform::wait_for_lock(
        [] {
            return platform::LockAttempt { platform::LockAttempt::State::held, 42, 0 };
        },
        platform::LockWaitPace { 5 * SECOND_US, SECOND_US });
    EXPECT_EQ(result.outcome, platform::LockWaitOutcome::ended);
    EXPECT_EQ(result.holder_pid, 42);
    // Seen at the loop's next wake-up, and no attempt after it: the line's hang-up and a signal
    // wake the loop themselves (the signal case below), so in the door that is at once.
    EXPECT_EQ(platform::clock().monotonic_us() - start, 2 * SECOND_US);
}

TEST(LockWait, ASessionThatHasEndedGetsOneAttemptAndNoWait)
{
    ClockMovedByWaits clock;
    platform::set_lock_wait_stop([] { return true; });
    for (auto state : { platform::LockAttempt::State::held, platform::LockAttempt::State::taken }) {
        int attempts = 0;
        platform::LockWaitResult result;
        const std::int64_t taken = ClockMovedByWaits::us_taken([&] {
            result = platform::wait_for_lock(
                [&] {
                    ++attempts;
                    return platform::LockAttempt { state, 0, 0 };
                },
                platform::LockWaitPace { 5 * SECOND_US });
        });
        EXPECT_EQ(attempts, 1);
        EXPECT_EQ(taken, 0);
        EXPECT_EQ(result.outcome,
            state == platform::LockAttempt::State::taken ? platform::LockWaitOutcome::acquired
                                                         : platform::LockWaitOutcome::ended);
    }
}

TEST(LockWait, AStopSignalCaughtByTheHandlersEndsTheWait)
{
    ClockMovedByWaits clock;
    platform::install_signal_handlers();
    raise(SIGTERM);
    const platform::LockWaitResult result = platform::wait_for_lock(
        [] {
            return platform::LockAttempt { platform::LockAttempt::State::held, 0, 0 };
        },
        platform::LockWaitPace { 5 * SECOND_US });
    platform::remove_signal_handlers();
    EXPECT_EQ(result.outcome, platform::LockWaitOutcome::ended);
}

// ---- The data files' lock ----

TEST(DataFilesLock, ALockHeldPastTheBoundIsNotHeldAndTheProblemNamesTheHolder)
{
    ScratchDirectory directory;
    test_support::WorkingDirectory inside(directory.path());
    test_support::LockHoldingChild holder({ directory.file_path("vpoker.lck"), O_RDWR | O_CREAT, F_RDLCK });
    ASSERT_TRUE(holder.holding());
    ClockMovedByWaits clock;
    {
        platform::DataFilesLock lock("vpoker.lck");
        EXPECT_FALSE(lock.held());
        EXPECT_TRUE(lock.waited_out());
        EXPECT_EQ(lock.problem().text(),
            "vpoker.lck: held by process " + std::to_string(holder.pid()) + " for more than 5 s");
    }
    holder.let_go();
    platform::DataFilesLock lock("vpoker.lck");
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(lock.waited_out());
}

// ---- Owner-only lock files ----

mode_t mode_of(const std::string& path)
{
    struct stat status { };
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(LockFiles, NewOnesAreOwnerOnlyWhateverTheUmask)
{
    for (mode_t mask : { 0000, 0022, 0077 }) {
        SCOPED_TRACE(mask);
        ScratchDirectory directory;
        const mode_t old_mask = umask(mask);
        const int opened = platform::open_lock_file(directory.file_path("vpoker.nodes").c_str());
        const int created = platform::create_new_lock_file(directory.file_path("doorbusy.x.tmp").c_str());
        {
            test_support::WorkingDirectory inside(directory.path());
            platform::DataFilesLock lock("vpoker.lck");
            EXPECT_TRUE(lock.held());
        }
        umask(old_mask);
        ASSERT_GE(opened, 0);
        ASSERT_GE(created, 0);
        close(opened);
        close(created);
        for (const char* name : { "vpoker.nodes", "doorbusy.x.tmp", "vpoker.lck" })
            EXPECT_EQ(mode_of(directory.file_path(name)), 0600u) << name;
    }
}

TEST(LockFiles, AnOldOneThatOthersCouldOpenIsMadeOwnerOnly)
{
    ScratchDirectory directory;
    for (const char* name : { "vpoker.lck", "vpoker.nodes" }) {
        SCOPED_TRACE(name);
        const std::string path = directory.file_path(name);
        ASSERT_TRUE(directory.write_file(name, ""));
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        const int fd = platform::open_lock_file(path.c_str());
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(mode_of(path), 0600u);
    }
    // A link at the path is never followed, so nothing it points at is changed.
    const std::string target = directory.file_path("score.fil");
    ASSERT_TRUE(directory.write_file("score.fil", "records"));
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    const std::string planted = directory.file_path("planted.lck");
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    EXPECT_EQ(platform::open_lock_file(planted.c_str()), -1);
    EXPECT_EQ(mode_of(target), 0644u);
}

// Run as root (CI): a process of another user cannot open any lock file the door made, not even
// to read it, so it can take no lock that the door would wait for; a data file beside them stays
// readable to it.
TEST(LockFiles, AnotherUserCannotOpenThemAtAll)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run a child as another user (nobody)";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "this system has no user nobody";
    ScratchDirectory directory;
    ASSERT_EQ(chmod(directory.path().c_str(), 0755), 0);
    const mode_t old_mask = umask(0022);
    for (const char* name : { "vpoker.lck", "vpoker.nodes" }) {
        const int fd = platform::open_lock_file(directory.file_path(name).c_str());
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const int created = platform::create_new_lock_file(directory.file_path("doorbusy.fil").c_str());
    ASSERT_GE(created, 0);
    close(created);
    ASSERT_TRUE(directory.write_file("score.fil", "records"));
    umask(old_mask);

    // 0: opened, 1: EACCES, 2: another error, 100: the child could not become nobody.
    const auto open_as_nobody = [&](const char* name) {
        const std::string path = directory.file_path(name);
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(100);
            const int fd = open(path.c_str(), O_RDONLY);
            _exit(fd >= 0 ? 0 : errno == EACCES ? 1 : 2);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    };
    // The data file beside them shows that nobody reaches the directory at all, so that a refusal
    // below is the lock file's own mode.
    const int control = open_as_nobody("score.fil");
    ASSERT_NE(control, 100) << "the child could not become nobody";
    if (control != 0)
        GTEST_SKIP() << "nobody cannot reach the scratch directory (" << directory.path() << ")";
    for (const char* name : { "vpoker.lck", "vpoker.nodes", "doorbusy.fil" })
        EXPECT_EQ(open_as_nobody(name), 1) << name << ": 0 opened, 1 EACCES, 2 another error";
}

} // namespace
