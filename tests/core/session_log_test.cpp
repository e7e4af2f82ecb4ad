// The session log of --log=PATH, from the built door: the line each way of ending a session
// writes, the daily run's line, several processes appending to one file at once, and no file
// at all without the option.
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace test_support;
using ::testing::MatchesRegex;

constexpr const char* TIME = R"(2026-03-07 2[12]:[0-9][0-9]:[0-9][0-9])";

struct LoggedDirectory {
    LoggedDirectory()
    {
        directory.write_file("door.cfg", "Vorlane Poker\nDOOR.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n");
        copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS");
    }
    DoorRun run(std::vector<std::string> arguments = { "door.cfg", "--log=sessions.log" }) const
    {
        DoorRun run;
        run.arguments = std::move(arguments);
        // The door's clock moves only while the test waits for it, half a second a step; the
        // runs of one directory share it, as the processes of one machine do, so a run waiting
        // for another's lock waits as long as that one's work takes.
        run.environment = { { "VPOKER_CLOCK_START", "2026-03-07T21:30:00" } };
        run.stepped_clock = true;
        run.step_while_waiting_ms = 500;
        run.shared_clock = &clock;
        run.working_directory = directory.path();
        run.line = LineKind::socket_pair;
        run.error_output = ErrorOutput::separate;
        return run;
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> found;
        std::istringstream text(directory.read_file("sessions.log").value_or(""));
        for (std::string line; std::getline(text, line);)
            found.push_back(line);
        return found;
    }
    ScratchDirectory directory;
    mutable test_support::SharedClock clock;
};

std::string session_line(const std::string& end, int exit_code, const std::string& rest)
{
    return std::string(TIME) + " session node=1 caller=\"[^\"]+\" end=" + end
        + " exit=" + std::to_string(exit_code) + " " + rest;
}

// ---- How a session ended ----

// The caller, who has quit, is let go with the closing words and exit code 0, and the log holds
// the one line of that quit with these fields after its exit code.
void expect_the_quit_logged(DoorProcess& door, const LoggedDirectory& logged, const std::string& fields)
{
    ASSERT_TRUE(door.read_until("Thanks for playing", WAIT_MS));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    const auto lines = logged.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], MatchesRegex(session_line("quit", 0, fields)));
}

TEST(SessionLog, AQuitLogsTheHandsTheBankrollAndTheTournament)
{
    LoggedDirectory logged;
    DoorProcess door(logged.run());
    // One coin on one hand, drawn with nothing held; back to the menu and quit.
    ASSERT_TRUE(play_a_hand_holding_nothing(door, WAIT_MS));
    ASSERT_TRUE(quit_at_the_machine(door));
    expect_the_quit_logged(door, logged, "hands=1 bankroll=49 tournament=none");
}

TEST(SessionLog, AHangUpAndAKeyboardTimeOutEachLogTheirEnd)
{
    struct Case {
        const char* end;
        bool hang_up;
    };
    for (const Case& ending : { Case { "hang-up", true }, Case { "keyboard-timeout", false } }) {
        LoggedDirectory logged;
        DoorProcess door(logged.run());
        ASSERT_TRUE(door.read_until("}uit", WAIT_MS));
        if (ending.hang_up)
            door.close_line();
        else
            ASSERT_TRUE(door.read_until("Keyboard Timeout", WAIT_MS)) << "six counted minutes without a key";
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1)) << ending.end;
        const auto lines = logged.lines();
        ASSERT_EQ(lines.size(), 1u) << ending.end;
        EXPECT_THAT(
            lines[0], MatchesRegex(session_line(ending.end, 1, "hands=0 bankroll=50 tournament=none")));
    }
}

TEST(SessionLog, WithoutTheOptionNothingIsWritten)
{
    LoggedDirectory logged;
    DoorProcess door(logged.run({ "door.cfg" }));
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(logged.directory.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> { "DOOR.SYS", "door.cfg", "score.fil", "vpoker.lck" }));
}

TEST(SessionLog, ALogThatCannotBeWrittenNeverDisturbsTheCaller)
{
    LoggedDirectory logged;
    DoorProcess door(logged.run({ "door.cfg", "--log=no/such/directory/sessions.log" }));
    ASSERT_TRUE(quit_at_the_machine(door));
    ASSERT_TRUE(door.read_until("Thanks for playing", WAIT_MS));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(door.error_text(), "");
}

// A symbolic link planted where the log is to be: its target is neither written nor created, and
// the session goes on as any other.
TEST(SessionLog, ALinkPlantedAtThePathIsNotFollowed)
{
    for (const bool target_there : { true, false }) {
        SCOPED_TRACE(target_there ? "a link to a file" : "a link to a file not there yet");
        LoggedDirectory logged;
        if (target_there)
            logged.directory.write_file("target", "the sysop's\n");
        ASSERT_EQ(symlink("target", logged.directory.file_path("sessions.log").c_str()), 0);
        DoorProcess door(logged.run());
        ASSERT_TRUE(quit_at_the_machine(door));
        ASSERT_TRUE(door.read_until("Thanks for playing", WAIT_MS));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
        EXPECT_EQ(logged.directory.read_file("target"),
            target_there ? std::optional<std::string>("the sysop's\n") : std::nullopt);
        EXPECT_EQ(door.error_text(), "");
    }
}

// Something else planted at the monitor socket's name: the caller plays as ever, the planted
// file stays, and the log says why no monitor could watch the session.
TEST(SessionLog, AMonitorSocketThatCannotBeMadeIsNamedWithWhy)
{
    struct Planted {
        const char* what;
        std::function<void(ScratchDirectory&)> plant;
        const char* why;
    };
    const Planted planted[] = {
        { "a link",
            [](ScratchDirectory& directory) {
                ASSERT_EQ(symlink("elsewhere", directory.file_path("monitor.sock").c_str()), 0);
            },
            "a symbolic link, which is not followed" },
        { "a file", [](ScratchDirectory& directory) { directory.write_file("monitor.sock", "kept\n"); },
            "not a socket" },
    };
    for (const Planted& row : planted) {
        SCOPED_TRACE(row.what);
        LoggedDirectory logged;
        row.plant(logged.directory);
        DoorProcess door(logged.run());
        ASSERT_TRUE(quit_at_the_machine(door));
        expect_the_quit_logged(door, logged,
            std::string("hands=0 bankroll=50 tournament=none monitor-error=\"monitor.sock: ") + row.why
                + ": the session cannot be watched\"");
        struct stat still { };
        EXPECT_EQ(lstat(logged.directory.file_path("monitor.sock").c_str(), &still), 0)
            << "what was planted is not the door's to remove";
    }
}

// The caller's line lost while "Thanks for playing" is on the screen: whether the door sees it
// during the outro's pause (the session ended in the outro) or only at its last clear (the
// caller had quit and been shown it), the end the log gives is the end the exit code gives.
TEST(SessionLog, ALineLostDuringTheOutroIsLoggedAsTheExitCodeSays)
{
    LoggedDirectory logged;
    DoorProcess door(logged.run());
    ASSERT_TRUE(quit_at_the_machine(door));
    ASSERT_TRUE(door.read_until("Thanks for playing", WAIT_MS));
    door.close_line();
    const ExitStatus status = door.wait_exit(WAIT_MS);
    const auto lines = logged.lines();
    ASSERT_EQ(lines.size(), 1u);
    if (status == ExitStatus::with_code(1))
        EXPECT_THAT(
            lines[0], MatchesRegex(session_line("hang-up", 1, "hands=0 bankroll=50 tournament=none")));
    else
        EXPECT_THAT(lines[0], MatchesRegex(session_line("quit", 0, "hands=0 bankroll=50 tournament=none")));
}

// ---- A full or failing disk ----

// A session whose save the disk refuses: the caller's screens and the exit code are those of any
// session, and the log says which file failed and why, never that the result was counted.
TEST(SessionLog, ASaveTheDiskRefusedIsNeverLoggedAsMade)
{
    struct Case {
        const char* failed_call;
        const char* tournament_word;
        const char* records_word;
        const char* problem;
    };
    const Case cases[] = {
        // The write of the session's own result (node 1's): nothing is saved.
        { "write:1:ENOSPC", "not-counted", "", "session.1.jnl: No space left on device" },
        // The player's record, after the result is on the disk: the next run makes it.
        { "pwrite:1:EIO", "pending", " records=pending", "tournmnt.ply: Input/output error" },
        // The sync of the data directory after the result was given its name: the result is
        // there for the next run, which makes it, and the log names the directory by its file.
        { "fsync:2:EIO", "pending", " records=pending",
            "the directory of session.1.jnl: Input/output error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failed_call);
        LoggedDirectory logged;
        logged.directory.write_file("tournmnt.fil",
            std::string("March 1, 2026") + std::string(7, '\0') + std::string("\x05\0\x01\0\x02\0", 6));
        DoorRun run = logged.run();
        run.environment.emplace_back("VPOKER_FAIL_CALL", c.failed_call);
        DoorProcess door(run);
        ASSERT_TRUE(door.read_until("Do you wish to join the tournament?", WAIT_MS));
        door.send("y");
        ASSERT_TRUE(door.read_until("PRESS ANY KEY TO CONTINUE", WAIT_MS));
        door.send(" ");
        ASSERT_TRUE(quit_at_the_machine(door)) << "the records screen is shown all the same";
        ASSERT_TRUE(door.read_until("DO YOU WISH TO VIEW TOURNAMENT HISTORY?", WAIT_MS));
        door.send("n");
        expect_the_quit_logged(door, logged,
            std::string("hands=0 bankroll=50 tournament=") + c.tournament_word + c.records_word
                + " save-error=\"" + c.problem + "\"");
        EXPECT_FALSE(logged.directory.exists("error.fil")) << "error.fil keeps its own codes";
    }
}

// A counted day whose tournmnt.fil rewrite fails is logged as not finished; the next run that
// day finishes it and counts no second day.
TEST(SessionLog, ADailyRunTheDiskStoppedSaysSoAndTheNextRunFinishesIt)
{
    LoggedDirectory logged;
    logged.directory.write_file("tournmnt.fil",
        std::string("March 1, 2026") + std::string(7, '\0') + std::string("\x05\0\x01\0\x02\0", 6));
    DoorRun event = logged.run({ "TOURNAMENT_EVENT", "--log=sessions.log" });
    event.line = LineKind::no_line;
    DoorRun failing = event;
    // The journal's rename, then tournmnt.fil's.
    failing.environment.emplace_back("VPOKER_FAIL_CALL", "rename:2:EIO");
    EXPECT_EQ(DoorProcess(failing).wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_TRUE(logged.directory.exists("tournmnt.jnl"));
    EXPECT_EQ(DoorProcess(event).wait_exit(WAIT_MS), ExitStatus::with_code(0));
    const auto lines = logged.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0],
        MatchesRegex(std::string(TIME)
            + " daily run: not finished, left for the next run in tournmnt.jnl, tournmnt.fil: Input/output "
              "error"));
    EXPECT_THAT(lines[1],
        MatchesRegex(std::string(TIME)
            + " daily run: finished the stopped run of 2026-03-07, which was today's: day 3 of 5"));
    EXPECT_FALSE(logged.directory.exists("tournmnt.jnl"));
}

// ---- Several writers ----

// Two nodes end at once (one plays and quits, the other finds it busy), while daily runs
// append to the same file: every line arrives whole.
TEST(SessionLog, NodesAppendingAtOnceNeverInterleave)
{
    LoggedDirectory logged;
    copy_into(logged.directory, example_path("remote/DOOR.SYS"), "DOOR2.SYS");
    logged.directory.write_file(
        "node2.cfg", "Vorlane Poker\nDOOR2.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n");
    DoorProcess first(logged.run());
    ASSERT_TRUE(first.read_until("}uit", WAIT_MS));
    DoorProcess second(logged.run({ "node2.cfg", "--log=sessions.log" }));
    ASSERT_TRUE(second.read_until("Please try again later!", WAIT_MS));
    first.send("q");
    ASSERT_TRUE(first.read_until("LAST ROYAL FLUSH", WAIT_MS));
    first.send(" ");
    constexpr int daily_runs = 16;
    std::vector<std::unique_ptr<DoorProcess>> events;
    for (int run = 0; run < daily_runs; ++run) {
        DoorRun event = logged.run({ "TOURNAMENT_EVENT", "--log=sessions.log" });
        event.line = LineKind::no_line;
        events.push_back(std::make_unique<DoorProcess>(event));
    }
    EXPECT_EQ(first.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(second.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    for (auto& event : events)
        EXPECT_EQ(event->wait_exit(WAIT_MS), ExitStatus::with_code(0));

    const std::regex quit(session_line("quit", 0, "hands=0 bankroll=50 tournament=none"));
    const std::regex busy(session_line("busy", 0,
        "hands=0 bankroll=50 tournament=none lock=\"doorbusy.fil: held by process [0-9]+ for more than 2 "
        "s\""));
    const std::regex daily(std::string(TIME) + " daily run: no tournament");
    int quits = 0, busies = 0, dailies = 0;
    for (const std::string& line : logged.lines()) {
        if (std::regex_match(line, quit))
            ++quits;
        else if (std::regex_match(line, busy))
            ++busies;
        else if (std::regex_match(line, daily))
            ++dailies;
        else
            ADD_FAILURE() << "a line that is not whole: " << line;
    }
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(busies, 1);
    EXPECT_EQ(dailies, daily_runs);
}

} // namespace
