// Who holds a lock file's locks: the kernel's lock table read line by line (malformed lines
// skipped), a lock held only by another user's process put aside by replacing the file, and
// one held by a process of this user never.
#include "platform/data_lock.h"
#include "platform/file_open.h"
#include "platform/lock_holders.h"

#include "support/clock_moved_by_waits.h"
#include "support/foreign_lock_holder.h"
#include "support/scratch_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test_support::ScratchDirectory;
using ::testing::HasSubstr;

// ---- The lock table's lines ----

TEST(LockTable, EachLineGivesItsHolderAndFileOrNothing)
{
    // The number fields are compared only when read is true, so the zeros in refused rows are
    // filler. pid is signed because a lock without a process is listed as -1.
    struct Case {
        const char* line;
        bool read;
        long pid;
        unsigned long major;
        unsigned long minor;
        unsigned long long inode;
    };
    // Device numbers are read as hexadecimal and the inode as decimal: 00:2f:131081 gives major 0,
    // minor 47 and inode 131081, while an inode of 56a8 is refused.
    const Case cases[] = {
        { "1: POSIX  ADVISORY  READ 1234 08:01:5678 0 EOF", true, 1234, 8, 1, 5678 },
        { "12: POSIX  ADVISORY  WRITE 99 00:2f:131081 1048577 1048577", true, 99, 0, 0x2f, 131081 },
        { "3: FLOCK  ADVISORY  WRITE 7 fd:00:42 0 EOF", true, 7, 0xfd, 0, 42 },
        // An open file description's lock belongs to no process.
        { "4: OFDLCK ADVISORY  READ -1 08:01:5678 0 EOF", true, -1, 8, 1, 5678 },
        // A request still waiting holds nothing.
        { "1: -> POSIX  ADVISORY  WRITE 4321 08:01:5678 0 EOF", false, 0, 0, 0, 0 },
        { "", false, 0, 0, 0, 0 },
        { "garbage", false, 0, 0, 0, 0 },
        { "1 POSIX  ADVISORY  READ 1234 08:01:5678 0 EOF", false, 0, 0, 0, 0 },
        { "1: WHAT  ADVISORY  READ 1234 08:01:5678 0 EOF", false, 0, 0, 0, 0 },
        { "1: POSIX  ADVISORY  READ 12x4 08:01:5678 0 EOF", false, 0, 0, 0, 0 },
        { "1: POSIX  ADVISORY  READ 1234 0801:5678 0 EOF", false, 0, 0, 0, 0 },
        { "1: POSIX  ADVISORY  READ 1234 08:zz:5678 0 EOF", false, 0, 0, 0, 0 },
        { "1: POSIX  ADVISORY  READ 1234 08:01: 0 EOF", false, 0, 0, 0, 0 },
        { "1: POSIX  ADVISORY  READ 1234 08:01:56a8 0 EOF", false, 0, 0, 0, 0 },
        { "1: POSIX  ADVISORY  READ 99999999999999999999999 08:01:5678 0 EOF", false, 0, 0, 0, 0 },
        { "1: POSIX  ADVISORY  READ", false, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto entry = platform::parse_lock_table_line(c.line);
        ASSERT_EQ(entry.has_value(), c.read);
        // A refused line has no entry to look into, and the assertion above has already checked
        // that this was expected.
        if (!entry)
            continue;
        EXPECT_EQ(entry->pid, c.pid);
        EXPECT_EQ(entry->device_major, c.major);
        EXPECT_EQ(entry->device_minor, c.minor);
        EXPECT_EQ(entry->inode, c.inode);
    }
    // The text before the padding is the first row of the table, which parses, so the added 400
    // spaces are what gets it refused.
    EXPECT_FALSE(platform::parse_lock_table_line(
        "1: POSIX  ADVISORY  READ 1234 08:01:5678 0 EOF" + std::string(400, ' ')))
        << "a line longer than any the kernel writes";
}

// ---- Whose locks they are ----

ino_t inode_at(const std::string& path)
{
    // A failed stat gives 0, which also differs from a real inode, so a test expecting a new file
    // must check separately that one exists.
    struct stat status { };
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Asks the holder query directly first, then lets DataFilesLock act on the same situation while
// the foreign process still holds its lock.
TEST(LockHolders, ALockOfAnotherUserAloneIsPutAsideAndTheDataLockTaken)
{
    if (const std::string missing = test_support::foreign_user_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    ScratchDirectory directory;
    const std::string path = directory.file_path("vpoker.lck");
    directory.write_file("vpoker.lck", "");
    // The other user needs read permission to open the file. The holder has to start before
    // open_lock_file runs, because that call tightens the mode to 0600.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const ino_t old_inode = inode_at(path);
    test_support::ForeignLockHolder foreign(path);
    ASSERT_TRUE(foreign.holding());

    const int fd = platform::open_lock_file(path.c_str());
    ASSERT_GE(fd, 0);
    const auto holder = platform::lock_held_only_by_other_users(fd);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, foreign.pid());
    EXPECT_EQ(holder->user, "nobody");
    close(fd);

    test_support::ClockMovedByWaits clock;
    platform::DataFilesLock lock(path.c_str());
    ASSERT_TRUE(lock.held()) << lock.problem().text();
    EXPECT_EQ(lock.replaced(),
        "held by process " + std::to_string(foreign.pid())
            + " of user nobody: replaced with a file of the door's user alone");
    // The holder still has the old file open, so its inode number cannot have been reused for the
    // new one.
    EXPECT_NE(inode_at(path), old_inode);
    struct stat status { };
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
}

// The lock is held by a forked child with the same user id, so DataFilesLock has to wait out its
// bound and leave the file in place.
TEST(LockHolders, ALockOfThisUsersProcessIsNeverPutAside)
{
    ScratchDirectory directory;
    const std::string path = directory.file_path("vpoker.lck");
    const int held = platform::open_lock_file(path.c_str());
    ASSERT_GE(held, 0);
    const ino_t old_inode = inode_at(path);
    // A child of this user holds the lock: a stuck run of the door.
    int ready[2];
    // The child reports through this pipe, and the parent's blocking read keeps the checks from
    // starting before the lock is in place.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Start and length stay zero, which covers the whole file however far it grows.
        struct flock request { };
        request.l_type = F_RDLCK;
        request.l_whence = SEEK_SET;
        // Record locks belong to a process, not to a descriptor, so the child owns this one
        // although it inherited held from the parent.
        const char answer = fcntl(held, F_SETLK, &request) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t written = write(ready[1], &answer, 1);
        // The lock lasts as long as the child does, so it sleeps here until the parent kills it.
        pause();
        _exit(0);
    }
    char answer = 'n';
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    // Closing the parent's copy drops only the parent's own record locks; the child's lock stays.
    close(held);

    const int fd = platform::open_lock_file(path.c_str());
    EXPECT_FALSE(platform::lock_held_only_by_other_users(fd).has_value());
    close(fd);
    {
        test_support::ClockMovedByWaits clock;
        platform::DataFilesLock lock(path.c_str(), 1'000'000);
        EXPECT_FALSE(lock.held());
        EXPECT_TRUE(lock.waited_out());
        EXPECT_TRUE(lock.replaced().empty());
        EXPECT_THAT(lock.problem().text(), HasSubstr("held by process " + std::to_string(child)));
    }
    // An unchanged inode shows that the file itself was kept, beyond what replaced() reports.
    EXPECT_EQ(inode_at(path), old_inode);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

// With no lock on the file the query gives no holder, the same answer as for a lock held by this
// user's process.
TEST(LockHolders, AFileNoOneLocksHasNoForeignHolder)
{
    ScratchDirectory directory;
    const int fd = platform::open_lock_file(directory.file_path("vpoker.lck").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(platform::lock_held_only_by_other_users(fd).has_value());
    close(fd);
}

} // namespace
