// The built program killed (SIGKILL, as a power cut or the scheduler's kill -9) right after each
// of its writes in turn, then run again: a daily run leaves exactly the files that one
// uninterrupted run leaves, and a session's end (score.fil and the player's record) is either
// wholly undone or finished once by the next run, never counted twice or left half written.
#include "tournament/binary_caller.h"

#include <csignal>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

namespace {

using namespace tournament_test;
using test_support::DoorProcess;
using test_support::DoorRun;
using test_support::ExitStatus;
using Files = std::map<std::string, std::string>;

// Enough for every write of one run; a run that gets this far was never killed.
constexpr int MOST_STEPS = 60;

// Every file of the data directory and its bytes. A door killed outright leaves its node lock
// and its monitor socket behind, which the next caller takes over or replaces (and the daily
// run never looks at), and the data files' lock file stays empty: they are no part of what a
// run has written.
Files snapshot(const test_support::ScratchDirectory& directory)
{
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "doorbusy.fil" && name != "monitor.sock" && name != "vpoker.lck")
            files[name] = directory.read_file(name).value_or("(unreadable)");
    }
    return files;
}

// The file a session holds open for the outcome of its save (session.N.out) is made before its
// first write and is no change of the data: the next run removes it once nobody holds it.
Files without_outcome_file(Files files)
{
    std::erase_if(files, [](const auto& entry) {
        return entry.first.starts_with("session.") && entry.first.ends_with(".out");
    });
    return files;
}

struct Seed {
    const char* what;
    tournament::TOURNAMENT_INFO info;
    std::vector<tournament::TOURNAMENT_PLAYER> players;
    int winners_before;
};

void plant(const BinaryDoor& door, const Seed& seed)
{
    door.directory.write_file(
        tournament::TOURNAMENT_INFO_FILE, BinaryDoor::as_bytes(std::vector { seed.info }));
    if (!seed.players.empty())
        door.directory.write_file(tournament::PLAYERS_FILE, BinaryDoor::as_bytes(seed.players));
    std::vector<tournament::TOURNAMENT_WINNER> winners;
    for (int number = 1; number <= seed.winners_before; ++number)
        winners.push_back(BinaryDoor::winner(
            "January 1, 1994", "January 9, 1994", "Winner " + std::to_string(number), number * 100));
    if (!winners.empty())
        door.directory.write_file(tournament::HISTORY_FILE, BinaryDoor::as_bytes(winners));
}

DoorRun killed_after(DoorRun run, int step)
{
    run.environment.emplace_back("VPOKER_KILL_AFTER_STEP", std::to_string(step));
    return run;
}

TEST(InterruptedRuns, ADailyRunKilledAfterAnyOfItsWritesAndRunAgainLeavesWhatOneRunLeaves)
{
    const Seed seeds[] = {
        { "a counted day", BinaryDoor::info("March 1, 1994", 5, 1, 2),
            { BinaryDoor::player("Ann", 700, 1), BinaryDoor::player("Bob", 200, 0),
                BinaryDoor::player("Cy", 90, 1) },
            3 },
        { "the last day, a full history, the next tournament started",
            BinaryDoor::info("March 1, 1994", 3, 1, 2),
            { BinaryDoor::player("Ann", 700, 1), BinaryDoor::player("Bob", 900, 0) }, 10 },
        { "the last day, tournament play over", BinaryDoor::info("March 1, 1994", 3, 0, 2),
            { BinaryDoor::player("Alice", 500, 1) }, 4 },
    };
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.what);
        BinaryDoor uninterrupted;
        plant(uninterrupted, seed);
        uninterrupted.run_event(1);
        const Files expected = snapshot(uninterrupted.directory);

        int step = 1;
        for (; step <= MOST_STEPS; ++step) {
            SCOPED_TRACE("killed after write " + std::to_string(step));
            BinaryDoor door;
            plant(door, seed);
            DoorProcess event(
                killed_after(door.run({ "TOURNAMENT_EVENT" }, test_support::LineKind::no_line, 1), step));
            const ExitStatus status = event.wait_exit(WAIT_MS);
            if (status == ExitStatus::with_code(0)) {
                EXPECT_EQ(snapshot(door.directory), expected) << "a run with no kill";
                break;
            }
            ASSERT_EQ(status, ExitStatus::by_signal(SIGKILL));
            // Killed after its very last write (the journal's removal), the run was done: a
            // second run would count a second day.
            if (snapshot(door.directory) == expected)
                continue;
            door.run_event(1);
            EXPECT_EQ(snapshot(door.directory), expected);
        }
        EXPECT_GT(step, 3) << "the run has several writes to be stopped after";
        EXPECT_LE(step, MOST_STEPS);
    }
}

TEST(InterruptedRuns, ASessionEndKilledAfterAnyOfItsWritesIsUndoneOrFinishedOnceByTheNextRun)
{
    struct SessionCase {
        const char* what;
        Visit visit;
        std::vector<tournament::TOURNAMENT_PLAYER> players;
    };
    const SessionCase cases[] = {
        { "a player's total rewritten in place", Visit { "Ann Player", 0, Visit::Join::not_asked },
            { BinaryDoor::player("Bob", 200, 1), BinaryDoor::player("Ann Player", 100, 0) } },
        { "a new player appended", Visit { "New Caller", 0, Visit::Join::yes },
            { BinaryDoor::player("Bob", 200, 1) } },
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Seed seed { c.what, BinaryDoor::info("March 1, 1994", 5, 1, 2), c.players, 2 };
        // What the session and the next day's run leave, and what the run alone leaves.
        BinaryDoor uninterrupted;
        plant(uninterrupted, seed);
        uninterrupted.play(c.visit);
        uninterrupted.run_event(1);
        const Files with_the_session = snapshot(uninterrupted.directory);
        BinaryDoor without;
        plant(without, seed);
        without.write_door_sys(c.visit.caller);
        without.run_event(1);
        const Files without_the_session = snapshot(without.directory);

        int step = 1;
        for (; step <= MOST_STEPS; ++step) {
            SCOPED_TRACE("killed after write " + std::to_string(step));
            BinaryDoor door;
            plant(door, seed);
            door.write_door_sys(c.visit.caller);
            const Files before = snapshot(door.directory);
            DoorProcess session(
                killed_after(door.run({ "door.cfg" }, test_support::LineKind::socket_pair, 0), step));
            BinaryDoor::enter(session, c.visit);
            session.send("q");
            // The records screen comes once the session's result is on the disk, and the changes
            // are made while the caller reads it: a session may still be killed after it is shown.
            if (session.read_until(RECORDS_KEY_PROMPT, WAIT_MS) && session.send(" ")
                && session.read_until(HISTORY_QUESTION, WAIT_MS)) {
                // Every write of the session's end is behind it: this session was not killed.
                session.send("n");
                EXPECT_EQ(session.wait_exit(WAIT_MS), ExitStatus::with_code(0));
                door.run_event(1);
                EXPECT_EQ(snapshot(door.directory), with_the_session);
                break;
            }
            ASSERT_EQ(session.wait_exit(WAIT_MS), ExitStatus::by_signal(SIGKILL));
            // Killed before its changes were committed, the session changed nothing; after,
            // the next run finishes them.
            const Files after_the_kill = snapshot(door.directory);
            const bool committed = without_outcome_file(after_the_kill) != before;
            EXPECT_EQ(committed, step > 1);
            door.run_event(1);
            EXPECT_EQ(snapshot(door.directory), committed ? with_the_session : without_the_session);
        }
        EXPECT_GT(step, 3);
        EXPECT_LE(step, MOST_STEPS);
    }
}

} // namespace
