// Door open and close as the built door does them for a BBS: every failed open ends the run
// with exit code 1 and not a byte to the caller, a local caller needs no port option, the
// event cut's warning, PCBOARD.SYS written back in place, the closing message of a session
// whose time ran out at the machine, and silence towards a caller who has hung up.
#include "../door/pcboard_sys_image.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace {

using namespace test_support;
using pcboard_sys_image::MINUTES_LEFT_OFFSET;
using pcboard_sys_image::NewerLayout;
using pcboard_sys_image::OlderLayout;
using pcboard_sys_image::word_at;

constexpr const char* OPENING_MOMENT = "2026-12-22T21:45:00";

// A door directory whose configuration file names the drop file for OPEN_DOOR to read (its
// sixth line 0: the game does not read DOOR.SYS itself).
struct DoorDirectory {
    explicit DoorDirectory(const std::string& drop_file_name)
    {
        directory.write_file(
            "door.cfg", "Vorlane Poker\n" + drop_file_name + "\nVorlane Test BBS\nThe Sysop\nunused\n0\n");
    }
    // The door's clock moves only while the test waits for it, a quarter of a second a step.
    DoorRun run(std::vector<std::string> options = {}) const
    {
        DoorRun run;
        run.arguments = { "door.cfg" };
        run.arguments.insert(run.arguments.end(), options.begin(), options.end());
        run.environment = { { "VPOKER_CLOCK_START", OPENING_MOMENT } };
        run.stepped_clock = true;
        run.step_while_waiting_ms = 250;
        run.working_directory = directory.path();
        run.line = LineKind::socket_pair;
        return run;
    }
    std::string file(const std::string& name) const
    {
        return directory.read_file(name).value_or("(missing)");
    }
    ScratchDirectory directory;
};

bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::size_t count_of(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

const std::string WARNING = "\r\n\x1b[1;31mWarning, Time adjusted due to upcoming event!\r\n";

struct FailedOpenCase {
    const char* what;
    const char* drop_file_name;
    std::string bytes; // empty: no drop file
    std::vector<std::string> options;
};

TEST(DoorOpenFailure, EveryResultCodeEndsTheRunWithExitCodeOneAndNothingSent)
{
    std::string no_caller = NewerLayout {}.bytes();
    no_caller.replace(9, 20, std::string(20, ' '));
    const FailedOpenCase cases[] = {
        { "1: DOOR.SYS missing", "DOOR.SYS", "", {} },
        { "2: PCBOARD.SYS with a blank caller", "PCBOARD.SYS", no_caller, {} },
        { "3: CHAIN.TXT", "CHAIN.TXT", "a kind no reader knows\r\n", {} },
        { "7: a remote caller and the option PORT:3F8", "PCBOARD.SYS", NewerLayout {}.bytes(),
            { "PORT:3F8" } },
        { "8: a remote caller and the option PORT:F:1", "PCBOARD.SYS", NewerLayout {}.bytes(),
            { "PORT:F:1" } },
        { "9: PCBOARD.SYS over 65,535 bytes", "PCBOARD.SYS",
            NewerLayout {}.bytes() + std::string(65536 - 129, ' '), {} },
    };
    for (const FailedOpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        DoorDirectory door_directory(c.drop_file_name);
        if (!c.bytes.empty())
            door_directory.directory.write_file(c.drop_file_name, c.bytes);
        DoorProcess door(door_directory.run(c.options));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_EQ(printable(door.received()), "");
        EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
        EXPECT_FALSE(door_directory.directory.exists("error.fil"));
        if (!c.bytes.empty()) {
            EXPECT_EQ(door_directory.file(c.drop_file_name), c.bytes) << "left as it was";
        }
    }
}

TEST(DoorOpenLocal, ALocalCallerOpensWithoutThePortOptionCheck)
{
    // At the console the door's own terminal is the local screen: the line here carries the
    // rendering of the local screen and the sysop's keys.
    DoorDirectory door_directory("PCBOARD.SYS");
    NewerLayout caller;
    caller.connect_speed = "Local";
    door_directory.directory.write_file("PCBOARD.SYS", caller.bytes());
    DoorProcess door(door_directory.run({ "PORT:3F8" }));
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_NE(door.received().find("Thanks for playing"), std::string::npos);
}

TEST(DoorOpenEventCut, TheCallerIsWarnedOnceBeforeTheIntroAndTheFileKeepsTheCutTime)
{
    DoorDirectory door_directory("PCBOARD.SYS");
    NewerLayout caller; // 60 minutes at 21:45 with the event at 22:00
    caller.event_active = true;
    const std::string before = caller.bytes();
    door_directory.directory.write_file("PCBOARD.SYS", before);
    DoorProcess door(door_directory.run());
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(printable(door.received().substr(0, WARNING.size() + 4)), printable(WARNING + "\x1b[2J"));
    EXPECT_EQ(count_of(door.received(), "Warning, Time adjusted"), 1u);

    const std::string after = door_directory.file("PCBOARD.SYS");
    ASSERT_EQ(after.size(), before.size());
    std::int16_t left = word_at(after, MINUTES_LEFT_OFFSET);
    EXPECT_EQ(left, 15) << "minutes left of the 15 before the event";
    std::string expected = before;
    pcboard_sys_image::put_word(expected, MINUTES_LEFT_OFFSET, left);
    EXPECT_EQ(after, expected) << "the credit minutes unchanged at 78 and every other byte as it was";
}

TEST(DoorCloseSession, PcboardSysIsWrittenBackInPlaceAndTextDropFilesNeverAre)
{
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        bool written_back;
    };
    const Case cases[] = {
        { "newer layout", "PCBOARD.SYS", NewerLayout {}.bytes(), true },
        // Only the credit minutes go back, at 119, and they are unchanged.
        { "older layout", "PCBOARD.SYS", OlderLayout {}.bytes(), true },
        { "DOOR.SYS", "DOOR.SYS",
            "COM1:\r\n2400\r\n8\r\n1\r\n2400\r\nY\r\nN\r\nN\r\nN\r\nTest Caller\r\nLoopback City\r\n"
            "1\r\n2\r\nPW\r\n100\r\n1\r\n01/01/26\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n1\r\n1\r\n01/01/"
            "99\r\n7\r\n"
            "Z\r\n0\r\n0\r\n0\r\n0\r\n",
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorDirectory door_directory(c.name);
        door_directory.directory.write_file(c.name, c.bytes);
        const std::string path = door_directory.directory.file_path(c.name);
        utimbuf long_ago { 946684800, 946684800 };
        ASSERT_EQ(utime(path.c_str(), &long_ago), 0);
        struct stat before { };
        ASSERT_EQ(stat(path.c_str(), &before), 0);

        DoorProcess door(door_directory.run());
        ASSERT_TRUE(quit_at_the_machine(door));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));

        const std::string after = door_directory.file(c.name);
        ASSERT_EQ(after.size(), c.bytes.size());
        std::string expected = c.bytes;
        if (c.name == std::string("PCBOARD.SYS") && c.what == std::string("newer layout")) {
            std::int16_t left = word_at(after, MINUTES_LEFT_OFFSET);
            EXPECT_EQ(left, 60);
            pcboard_sys_image::put_word(expected, MINUTES_LEFT_OFFSET, left);
        }
        EXPECT_EQ(after, expected);
        struct stat now { };
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_mtime != before.st_mtime, c.written_back);
    }
}

struct TimeExpiryCase {
    const char* what;
    char graphics;
    std::int16_t minutes;
    bool event_at_opening;
    const char* closing; // what the caller receives last
};

TEST(TimeExpirySession, AnIdleCallerAtTheMachineIsSentBackWhenTheTimeRunsOut)
{
    const TimeExpiryCase cases[] = {
        { "colour, three minutes", 'Y', 3, false,
            "\x1b[0;40m\r\n\x1b[1;32m\r\n\a Returning to system, time Expired!" },
        { "plain, three minutes", 'N', 3, false, "\x1b[0;40m\r\n\r\n\a Returning to system, time Expired!" },
        // The event at the moment of opening leaves no time: the session ends in the next
        // clock minute, as soon as the machine polls for a key.
        { "colour, cut to nothing by the event", 'Y', 60, true,
            "\x1b[0;40m\r\n\x1b[1;32m\r\n\a Returning to system, time Expired!" },
    };
    // The cases' doors run side by side, each on a clock that moves only while the test waits
    // for that door.
    struct Running {
        DoorDirectory door_directory { "PCBOARD.SYS" };
        std::optional<DoorProcess> door;
    };
    std::vector<std::unique_ptr<Running>> running;
    for (const TimeExpiryCase& c : cases) {
        auto& started = running.emplace_back(std::make_unique<Running>());
        NewerLayout caller;
        caller.graphics = c.graphics;
        caller.minutes_left = c.minutes;
        caller.event_active = c.event_at_opening;
        caller.event_time = "21:45";
        started->door_directory.directory.write_file("PCBOARD.SYS", caller.bytes());
        started->door.emplace(started->door_directory.run());
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
        const TimeExpiryCase& c = cases[i];
        SCOPED_TRACE(c.what);
        DoorDirectory& door_directory = running[i]->door_directory;
        DoorProcess& door = *running[i]->door;
        ASSERT_TRUE(door.read_until("}uit", WAIT_MS));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_TRUE(ends_with(door.received(), c.closing)) << printable(
            door.received().substr(door.received().size() > 120 ? door.received().size() - 120 : 0));
        if (c.graphics == 'N') {
            EXPECT_EQ(door.received().find("\x1b[1;32m"), std::string::npos) << "no colour sequence at all";
        }
        EXPECT_EQ(door.received().find(WARNING) == 0, c.event_at_opening);
        EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
        std::int16_t left = word_at(door_directory.file("PCBOARD.SYS"), MINUTES_LEFT_OFFSET);
        EXPECT_EQ(left, -1) << "the minutes left when the door closed";
    }
}

TEST(DoorCloseSession, ACallerWhoHangsUpIsSentNothingMore)
{
    DoorDirectory door_directory("PCBOARD.SYS");
    door_directory.directory.write_file("PCBOARD.SYS", NewerLayout {}.bytes());
    // The clock moves only while the test waits: no warning beep comes before the hang-up.
    DoorProcess door(door_directory.run());
    // The betting menu ends by parking the cursor: the door has sent the whole screen and waits.
    ASSERT_TRUE(door.read_until("}uit\x1b[24;80H\x1b[0;40m", WAIT_MS));
    const std::size_t before_hang_up = door.received().size();
    door.send_signal(SIGHUP);
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_EQ(printable(door.received().substr(before_hang_up)), "");
    EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
    EXPECT_EQ(door_directory.file("PCBOARD.SYS").size(), 129u) << "written back all the same";
}

} // namespace
