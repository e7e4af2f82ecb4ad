// The built door's lock waits as a BBS meets them: a data lock that a stuck run of the door's own
// user holds (this test process stands for it) neither silences the caller nor stops the door,
// a hang-up or a stop signal ends the door within the test's wait, the session's handed result
// stays on the disk and the next run, once the lock is free, applies it; a node lock or a node's or
// caller's byte held by a stuck process ends in the busy message with its holder logged; an old
// lock file that others could open is made owner-only by the door's first use of it, and one that
// only another user's process holds locked (opened before it was made owner-only) is replaced,
// never one that a process of the door's own user holds.
#include "core/node_lock.h"
#include "support/door_process.h"
#include "support/foreign_lock_holder.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"
#include "support/wait_limit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace test_support;
using ::testing::HasSubstr;
using ::testing::Not;

struct LockedDirectory {
    LockedDirectory()
    {
        directory.write_file("door.cfg", "Vorlane Poker\nDOOR.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n");
        copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS");
    }
    ~LockedDirectory() { let_go(); }
    // This process holds vpoker.lck as a stuck run would.
    bool hold_data_lock()
    {
        lock_fd = open(directory.file_path("vpoker.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock whole { };
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        return lock_fd >= 0 && fcntl(lock_fd, F_SETLK, &whole) == 0;
    }
    void let_go()
    {
        if (lock_fd >= 0)
            close(lock_fd);
        lock_fd = -1;
    }
    // The door's clock moves only while the test waits for it, a quarter of a second a step: a
    // lock wait's bound passes in steps the door answers, and stands still while the test does
    // anything else (a hang-up or a signal then always comes inside the wait).
    DoorRun run(std::vector<std::string> arguments = { "door.cfg", "--log=sessions.log" }) const
    {
        DoorRun run;
        run.arguments = std::move(arguments);
        run.environment = { { "VPOKER_CLOCK_START", "2026-03-07T21:30:00" } };
        run.stepped_clock = true;
        run.step_while_waiting_ms = 250;
        run.working_directory = directory.path();
        run.line = LineKind::socket_pair;
        run.error_output = ErrorOutput::separate;
        return run;
    }
    std::string log() const { return directory.read_file("sessions.log").value_or(""); }
    std::vector<std::string> handed_results() const
    {
        std::vector<std::string> names;
        DIR* listing = opendir(directory.path().c_str());
        while (listing != nullptr) {
            const dirent* entry = readdir(listing);
            if (entry == nullptr)
                break;
            const std::string name = entry->d_name;
            // A session's handed result, session.N.jnl (session.jnl is the journal of their making).
            if (name.starts_with("session.") && name.ends_with(".jnl") && name != "session.jnl")
                names.push_back(name);
        }
        if (listing != nullptr)
            closedir(listing);
        return names;
    }
    // The next run, with the lock free: the daily run finishes what sessions left.
    void run_the_next_daily_run()
    {
        let_go();
        DoorRun event = run({ "TOURNAMENT_EVENT", "--log=sessions.log" });
        event.line = LineKind::no_line;
        DoorProcess next(event);
        EXPECT_EQ(next.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    }
    ScratchDirectory directory;
    int lock_fd = -1;
};

std::string held_by_this_process()
{
    return "vpoker.lck: held by process " + std::to_string(getpid());
}

// ---- A data lock held past its bound ----

TEST(LockWaits, ASessionPlaysOnAndItsResultIsKeptForTheNextRun)
{
    LockedDirectory locked;
    ASSERT_TRUE(locked.hold_data_lock());
    DoorProcess door(locked.run());
    // The start's wait gives up at its bound and the caller plays; the records screen comes after
    // the save's.
    ASSERT_TRUE(quit_at_the_machine(door));
    ASSERT_TRUE(door.read_until("Thanks for playing", WAIT_MS));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_THAT(
        locked.log(), HasSubstr("end=quit exit=0 hands=0 bankroll=50 tournament=none records=pending"));
    EXPECT_THAT(locked.log(), HasSubstr("lock=\"" + held_by_this_process() + " for more than 5 s\""));
    EXPECT_FALSE(locked.directory.exists("score.fil")) << "nothing written without the lock";
    EXPECT_EQ(locked.handed_results().size(), 1u);

    locked.run_the_next_daily_run();
    EXPECT_THAT(locked.directory.read_file("score.fil").value_or(""), HasSubstr("Test Caller"));
    EXPECT_TRUE(locked.handed_results().empty()) << "applied once, and gone";
}

// Two sessions that keep their results while the lock is held lose neither one: each is applied
// to score.fil as it stands when its turn comes.
TEST(LockWaits, ResultsKeptByTwoSessionsAreBothApplied)
{
    LockedDirectory locked;
    ASSERT_TRUE(locked.hold_data_lock());
    for (const char* caller : { "First Caller", "Other Caller" }) {
        SCOPED_TRACE(caller);
        ASSERT_TRUE(copy_into(locked.directory, example_path("remote/DOOR.SYS"), "DOOR.SYS"));
        std::string door_sys = locked.directory.read_file("DOOR.SYS").value_or("");
        for (std::size_t at = door_sys.find("Test Caller"); at != std::string::npos;
             at = door_sys.find("Test Caller"))
            door_sys.replace(at, 11, caller);
        locked.directory.write_file("DOOR.SYS", door_sys);
        DoorProcess door(locked.run());
        // The first has a better bankroll than the second: both leave their mark only when the
        // second is applied on top of the first.
        if (std::string(caller) == "Other Caller") {
            ASSERT_TRUE(play_a_hand_holding_nothing(door, WAIT_MS));
        }
        ASSERT_TRUE(quit_at_the_machine(door));
        ASSERT_TRUE(door.read_until("Thanks for playing", WAIT_MS));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    }
    EXPECT_EQ(locked.handed_results().size(), 2u);
    locked.run_the_next_daily_run();
    const std::string score = locked.directory.read_file("score.fil").value_or("");
    EXPECT_TRUE(locked.handed_results().empty());
    // The highest bankroll is the first caller's $50, whatever order the two were applied in:
    // the second's lower one did not write over it.
    EXPECT_THAT(score, HasSubstr("First Caller"));
}

// The daily run has no caller waiting: it gives the lock longer, then says who held it and that
// nothing changed, and the next run counts the day.
TEST(LockWaits, ADailyRunTheLockHoldsOutChangesNothingAndSaysWhoHeldIt)
{
    LockedDirectory locked;
    locked.directory.write_file("tournmnt.fil",
        std::string("March 1, 2026") + std::string(7, '\0') + std::string("\x05\0\x01\0\x02\0", 6));
    const std::string before = locked.directory.read_file("tournmnt.fil").value_or("");
    ASSERT_TRUE(locked.hold_data_lock());
    DoorRun event = locked.run({ "TOURNAMENT_EVENT", "--log=sessions.log" });
    event.line = LineKind::no_line;
    DoorProcess run(event);
    EXPECT_EQ(run.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_THAT(locked.log(),
        HasSubstr("daily run: nothing changed, " + held_by_this_process() + " for more than 30 s"));
    EXPECT_EQ(locked.directory.read_file("tournmnt.fil").value_or(""), before);

    locked.run_the_next_daily_run();
    EXPECT_NE(locked.directory.read_file("tournmnt.fil").value_or(""), before) << "the day is counted";
}

// ---- The session's end while the lock is held ----

TEST(LockWaits, AHangUpOrAStopSignalEndsTheDoorAndTheResultIsKept)
{
    struct Case {
        const char* what;
        int signal; // 0: the caller hangs up
        const char* end_word;
    };
    const Case cases[] = {
        { "the caller hangs up", 0, "hang-up" },
        { "SIGHUP", SIGHUP, "hang-up" },
        { "SIGTERM", SIGTERM, "ended" },
        { "SIGINT", SIGINT, "ended" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LockedDirectory locked;
        ASSERT_TRUE(locked.hold_data_lock());
        DoorProcess door(locked.run());
        ASSERT_TRUE(door.read_until("}uit", WAIT_MS));
        if (c.signal == 0)
            door.close_line();
        else
            ASSERT_TRUE(door.send_signal(c.signal));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_THAT(locked.log(), HasSubstr(std::string("end=") + c.end_word));
        EXPECT_THAT(locked.log(), HasSubstr("records=pending"));
        EXPECT_THAT(locked.log(), HasSubstr(held_by_this_process() + " when the session ended"));
        ASSERT_EQ(locked.handed_results().size(), 1u) << "kept on the disk before the door ended";

        locked.run_the_next_daily_run();
        EXPECT_THAT(locked.directory.read_file("score.fil").value_or(""), HasSubstr("Test Caller"));
        EXPECT_TRUE(locked.handed_results().empty());
    }
}

// The start's wait for the lock, its clock standing still while the test looks for the node
// lock: the door holds the node lock and waits for the data lock, and a hang-up or a signal
// there ends it within the test's wait.
TEST(LockWaits, TheStartsWaitEndsWithAHangUpOrAStopSignal)
{
    for (int signal : { 0, SIGHUP, SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        LockedDirectory locked;
        ASSERT_TRUE(locked.hold_data_lock());
        DoorProcess door(locked.run({ "door.cfg", "--log=sessions.log" }));
        // The node lock comes just before the data lock's wait.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (!locked.directory.exists("doorbusy.fil") && std::chrono::steady_clock::now() < give_up)
            usleep(10'000);
        ASSERT_TRUE(locked.directory.exists("doorbusy.fil"));
        if (signal == 0)
            door.close_line();
        else
            ASSERT_TRUE(door.send_signal(signal));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_FALSE(locked.directory.exists("doorbusy.fil")) << "the node lock is let go";
    }
}

// ---- The node lock and its bytes held by a stuck process ----

// A record lock this process holds on a byte range of a file in the directory, as a stuck session
// would.
int hold_range(const ScratchDirectory& directory, const char* name, long long offset, long long length)
{
    const int fd = open(directory.file_path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock range { };
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    if (fd >= 0 && fcntl(fd, F_SETLK, &range) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The caller is told the door is busy once the wait's bound has passed, the log names the file
// and this process; a hang-up during the wait ends the door at once.
TEST(LockWaits, ANodeLockHeldByAStuckProcessEndsInTheBusyMessageWithItsHolderNamed)
{
    struct Case {
        const char* what;
        bool all_nodes;
        const char* file;
        long long offset; // -1: the caller's byte
    };
    const Case cases[] = {
        { "doorbusy.fil, one caller at a time", false, "doorbusy.fil", 0 },
        { "doorbusy.fil, every node at once", true, "doorbusy.fil", 0 },
        { "the node's byte", true, "vpoker.nodes", 1 },
        { "the caller's byte", true, "vpoker.nodes", -1 },
    };
    for (const Case& c : cases) {
        for (bool hang_up : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (hang_up ? ", then a hang-up" : ""));
            LockedDirectory locked;
            const long long offset = c.offset >= 0 ? c.offset : core::caller_slot("Test Caller");
            const int held = hold_range(locked.directory, c.file, offset, c.offset == 0 ? 0 : 1);
            ASSERT_GE(held, 0);
            std::vector<std::string> arguments = { "door.cfg", "--log=sessions.log" };
            if (c.all_nodes)
                arguments.push_back("--all-nodes");
            // The wait's bound passes only in the steps taken while the test waits for the door,
            // so the hang-up comes inside the wait.
            DoorProcess door(locked.run(arguments));
            if (hang_up) {
                // The door's first bytes come at its open, just before the node lock's wait.
                ASSERT_TRUE(door.read_until("\r\n", WAIT_MS));
                door.close_line();
                EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
                EXPECT_THAT(locked.log(), HasSubstr("end=hang-up"));
            } else {
                ASSERT_TRUE(door.read_until("This door is currently being played on another node!", WAIT_MS));
                EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
                EXPECT_THAT(locked.log(),
                    HasSubstr("end=busy exit=0 hands=0 bankroll=50 tournament=none lock=\""
                        + std::string(c.file) + ": held by process " + std::to_string(getpid())
                        + " for more than 2 s\""));
            }
            close(held);
        }
    }
}

// ---- Owner-only lock files ----

TEST(LockWaits, OldLockFilesThatOthersCouldOpenAreMadeOwnerOnly)
{
    LockedDirectory locked;
    for (const char* name : { "vpoker.lck", "vpoker.nodes" }) {
        locked.directory.write_file(name, "");
        ASSERT_EQ(chmod(locked.directory.file_path(name).c_str(), 0644), 0);
    }
    DoorProcess door(locked.run({ "door.cfg", "--all-nodes" }));
    const auto owner_only = [&](const char* name) {
        struct stat status { };
        ASSERT_EQ(lstat(locked.directory.file_path(name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    };
    // The intro comes once the node lock is held; the data lock is first used by the save (a
    // start with nothing pending leaves vpoker.lck alone).
    ASSERT_TRUE(door.read_until("p r e s e n t s", WAIT_MS));
    for (const char* name : { "vpoker.nodes", "doorbusy.fil" })
        owner_only(name);
    ASSERT_TRUE(quit_at_the_machine(door));
    ASSERT_TRUE(door.read_until("Thanks for playing", WAIT_MS));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    owner_only("vpoker.lck");
}

} // namespace

namespace {

// ---- Locks held by another user ----

// A user who opened each old lock file before the door made it owner-only holds a read lock on
// it: the door replaces each file that only that user's process holds, plays and saves, and the
// log names the process and its user.
TEST(LockWaits, OldLockFilesReadLockedByAnotherUserAreReplacedAndTheSessionPlaysAndSaves)
{
    if (const std::string missing = test_support::foreign_user_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    for (bool all_nodes : { true, false }) {
        SCOPED_TRACE(all_nodes ? "every node at once" : "one caller at a time");
        LockedDirectory locked;
        std::vector<std::unique_ptr<test_support::ForeignLockHolder>> holders;
        for (const char* name : { "vpoker.lck", "vpoker.nodes", "doorbusy.fil" }) {
            locked.directory.write_file(name, "");
            ASSERT_EQ(chmod(locked.directory.file_path(name).c_str(), 0644), 0);
            holders.push_back(
                std::make_unique<test_support::ForeignLockHolder>(locked.directory.file_path(name)));
            ASSERT_TRUE(holders.back()->holding()) << name;
        }
        std::vector<std::string> arguments = { "door.cfg", "--log=sessions.log" };
        if (all_nodes)
            arguments.push_back("--all-nodes");
        DoorProcess door(locked.run(arguments));
        ASSERT_TRUE(quit_at_the_machine(door));
        ASSERT_TRUE(door.read_until("Thanks for playing", WAIT_MS));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
        const std::string log = locked.log();
        EXPECT_THAT(log, HasSubstr("end=quit exit=0 hands=0 bankroll=50 tournament=none"));
        EXPECT_THAT(log, Not(HasSubstr("records=pending")));
        EXPECT_THAT(locked.directory.read_file("score.fil").value_or(""), HasSubstr("Test Caller"));
        EXPECT_TRUE(locked.handed_results().empty());
        // An all-nodes session's shared lock on doorbusy.fil sits beside a read lock: only the
        // node's and the caller's bytes of vpoker.nodes are kept out.
        const std::string node_file = all_nodes ? "vpoker.nodes" : "doorbusy.fil";
        const std::string node_holder = std::to_string(holders[all_nodes ? 1 : 2]->pid());
        EXPECT_THAT(log,
            HasSubstr(node_file + ": held by process " + node_holder
                + " of user nobody: replaced with a file of the door's user alone"));
        EXPECT_THAT(log,
            HasSubstr("vpoker.lck: held by process " + std::to_string(holders[0]->pid())
                + " of user nobody: replaced with a file of the door's user alone"));
        for (const char* name : { "vpoker.lck", "vpoker.nodes", "doorbusy.fil" }) {
            if (!all_nodes && std::string(name) == "vpoker.nodes")
                continue; // one caller at a time never opens it
            struct stat status { };
            if (lstat(locked.directory.file_path(name).c_str(), &status) != 0)
                continue; // doorbusy.fil goes with the session that held it
            EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
        }
    }
}

// The busy path tightens doorbusy.fil too: the file is made owner-only at its open, whoever
// then gets the lock.
TEST(LockWaits, ANodeLockHeldByTheDoorsOwnUserIsNeverReplacedAndIsTightenedAllTheSame)
{
    LockedDirectory locked;
    locked.directory.write_file("doorbusy.fil", "");
    const std::string path = locked.directory.file_path("doorbusy.fil");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    struct stat before { };
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const int held = hold_range(locked.directory, "doorbusy.fil", 0, 0);
    ASSERT_GE(held, 0);
    DoorProcess door(locked.run());
    ASSERT_TRUE(door.read_until("This door is currently being played on another node!", WAIT_MS));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_THAT(locked.log(), HasSubstr("end=busy"));
    EXPECT_THAT(locked.log(), Not(HasSubstr("replaced")));
    struct stat after { };
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file of a live session stays";
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    close(held);
}

} // namespace
