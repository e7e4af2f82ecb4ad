// The daily run's wait for a caller still in the door, through the built program: a lock held
// by a live process holds the run up until it goes, a doorbusy.fil that a killed door left
// holds nothing up, and the option's malformed values are refused.
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/wait_limit.h"
#include "tournament/tournament_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using namespace test_support;

// A tournament on its last day: the daily run ends it and writes the history.
struct EventDirectory {
    EventDirectory()
    {
        directory.write_file("tournmnt.fil", tournament_test::info_bytes("March 1, 1994", 2, 0, 1));
        directory.write_file("tournmnt.ply", tournament_test::player_bytes("Jane Caller", 1200));
    }
    DoorRun event_run() const
    {
        DoorRun run;
        run.arguments = { "TOURNAMENT_EVENT", "--wait=60" };
        run.working_directory = directory.path();
        run.line = LineKind::no_line;
        run.error_output = ErrorOutput::separate;
        return run;
    }
    bool event_ran() const { return directory.exists("tournmnt.hst"); }
    ScratchDirectory directory;
};

TEST(EventWait, ALockLeftByAKilledDoorHoldsNothingUp)
{
    EventDirectory event;
    event.directory.write_file("doorbusy.fil", "node 1\n");
    DoorProcess run(event.event_run());
    EXPECT_EQ(run.wait_exit(WAIT_MS), ExitStatus::with_code(0)) << "it ran at once";
    EXPECT_TRUE(event.event_ran());
    EXPECT_EQ(run.received(), "");
}

TEST(EventWait, ALiveSessionsLockHoldsTheRunUpUntilItGoes)
{
    EventDirectory event;
    event.directory.write_file("doorbusy.fil", "node 1\n");
    // This test process stands for the session: it holds the record lock a session holds.
    const int lock = open(event.directory.file_path("doorbusy.fil").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    struct flock whole { };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(lock, F_SETLK, &whole), 0);

    DoorRun stepped = event.event_run();
    stepped.stepped_clock = true;
    DoorProcess run(stepped);
    ASSERT_TRUE(run.read_until(
        "held by process " + std::to_string(getpid()) + "); waiting up to 60 minutes", WAIT_MS));
    // Ten minutes of the run's clock, with the lock asked about every ten seconds.
    for (int step = 0; step < 60; ++step)
        ASSERT_TRUE(run.step_clock(10'000)) << "ten seconds more: " << step;
    EXPECT_FALSE(event.event_ran()) << "nothing done while the session plays";

    // The session ends: it removes the file and lets go of the lock.
    event.directory.remove("doorbusy.fil");
    close(lock);
    EXPECT_EQ(run.step_clock_until_exit(10'000, WAIT_MS), ExitStatus::with_code(0));
    EXPECT_TRUE(event.event_ran());
}

TEST(EventWait, MalformedWaitsAreRefusedAndNothingRuns)
{
    for (const char* option : { "--wait=", "--wait=0", "--wait=1441", "--wait=ten", "--wait=-5" }) {
        SCOPED_TRACE(option);
        EventDirectory event;
        DoorRun run = event.event_run();
        run.arguments = { "TOURNAMENT_EVENT", option };
        DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_NE(door.error_text().find("--wait needs"), std::string::npos) << door.error_text();
        EXPECT_FALSE(event.event_ran());
    }
}

} // namespace
