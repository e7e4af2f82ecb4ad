// A run of the built door that ends before the game tells the sysop which file and why, in one
// session-log line whose end word matches its exit code, and nothing of it on standard error.
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace test_support;

const std::string DOOR32_SYS = "2\n5\n57600\nSome BBS\n1\nTest Caller\nTester\n100\n60\n1\n1\n";

std::string config(const std::string& drop_file, const std::string& sixth_line)
{
    return "Vorlane Poker\n" + drop_file + "\nVorlane Test BBS\nThe Sysop\nunused\n" + sixth_line + "\n";
}

enum class Setup {
    unknown_name,
    long_line,
    missing_drop_file,
    door32_as_door_sys,
    unwritable_directory,
    unopenable_node_lock,
};

struct EarlyEndCase {
    const char* what;
    Setup setup;
    std::string logged_tail; // the end of the log line, from " end="
    std::string caller_sees; // a text the caller's line still gets as it always did
};

TEST(EarlyEndReasons, EachRunThatEndsEarlyLogsTheFileAndTheReason)
{
    SKIP_WHERE_NOBODY_CANNOT_START_THE_DOOR();
    const EarlyEndCase cases[] = {
        { "a drop file of no kind the door knows", Setup::unknown_name,
            " end=file-error exit=1 hands=0 bankroll=50 tournament=none reason=\"CHAIN.TXT names no kind of "
            "drop "
            "file (PCBOARD.SYS, CALLINFO.BBS, DORINFOn.DEF, DOOR.SYS, GENERIC.SYS or DOOR32.SYS)\"",
            "" },
        { "door.cfg's line 2 longer than its field", Setup::long_line,
            " end=file-error exit=1 hands=0 bankroll=50 tournament=none reason=\"door.cfg line 2 is 87 "
            "characters, at most 58 are read: give the drop file a path relative to the data directory or "
            "a shorter link, or start the door with run-vpoker.sh; "
                + std::string(58, 'd')
                + " names no kind of drop file (PCBOARD.SYS, CALLINFO.BBS, DORINFOn.DEF, DOOR.SYS, "
                  "GENERIC.SYS "
                  "or DOOR32.SYS)\"",
            "" },
        { "no DOOR.SYS", Setup::missing_drop_file,
            " end=file-error exit=1 hands=0 bankroll=50 tournament=none reason=\"DOOR.SYS: No such file or "
            "directory\"",
            "Cannot find DOOR.SYS - Program Aborting\r\n" },
        { "a DOOR32.SYS where DOOR.SYS is expected", Setup::door32_as_door_sys,
            " end=file-error exit=1 hands=0 bankroll=50 tournament=none reason=\"DOOR.SYS has the shape of a "
            "DOOR32.SYS, not a DOOR.SYS: name that kind on door.cfg line 2 and set line 6 to 0, or have the "
            "BBS "
            "write a DOOR.SYS\"",
            "DOOR FILE ERROR - Read ERROR.FIL to identify problem area\r\n" },
        { "a data directory the BBS's user cannot write", Setup::unwritable_directory,
            " end=file-error exit=1 hands=0 bankroll=50 tournament=none reason=\"doorbusy.fil cannot be "
            "created: "
            "Permission denied; error.fil cannot be written: Permission denied\"",
            "Cannot write ERROR.FIL\r\n" },
        // The lock file of the sessions that play is there and cannot be opened: a file error,
        // not another node's session.
        { "a doorbusy.fil that cannot be opened, every node playing at once", Setup::unopenable_node_lock,
            " end=file-error exit=1 hands=0 bankroll=50 tournament=none reason=\"doorbusy.fil cannot be "
            "opened: Is a directory\"",
            "" },
    };
    for (const EarlyEndCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory directory;
        ScratchDirectory log_directory;
        ASSERT_EQ(chmod(log_directory.path().c_str(), 0777), 0);
        const std::string log_path = log_directory.file_path("sessions.log");
        directory.write_file("door.cfg", config("DOOR.SYS", "2"));
        ASSERT_TRUE(copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS"));
        DoorRun run;
        run.arguments = { "door.cfg", "--log=" + log_path };
        // The door's clock moves only while the test waits for its end, a quarter of a second a
        // step: the pauses of its error messages pass in steps it answers.
        run.stepped_clock = true;
        run.step_while_waiting_ms = 250;
        run.working_directory = directory.path();
        run.line = LineKind::socket_pair;
        run.error_output = ErrorOutput::separate;
        switch (c.setup) {
        case Setup::unknown_name:
            directory.write_file("door.cfg", config("CHAIN.TXT", "0"));
            break;
        case Setup::long_line:
            directory.write_file(
                "door.cfg", "Vorlane Poker\n" + std::string(79, 'd') + "DOOR.SYS\nBBS\nx\nx\n2\n");
            break;
        case Setup::missing_drop_file:
            directory.remove("DOOR.SYS");
            break;
        case Setup::door32_as_door_sys:
            directory.write_file("DOOR.SYS", DOOR32_SYS);
            break;
        case Setup::unwritable_directory:
            // Root writes anywhere: the door runs as nobody in a directory it may only read.
            ASSERT_EQ(chmod(directory.path().c_str(), 0755), 0);
            run.program = "/usr/bin/setpriv";
            run.arguments = { "--reuid=65534", "--regid=65534", "--clear-groups", vpoker_binary(), "door.cfg",
                "--log=" + log_path };
            break;
        case Setup::unopenable_node_lock:
            ASSERT_EQ(mkdir(directory.file_path("doorbusy.fil").c_str(), 0755), 0);
            run.arguments.push_back("--all-nodes");
            break;
        }
        DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        const std::string log = log_directory.read_file("sessions.log").value_or("");
        std::vector<std::string> lines;
        std::istringstream text(log);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u) << log;
        EXPECT_TRUE(lines[0].ends_with(c.logged_tail)) << lines[0] << "\nexpected the end:\n"
                                                       << c.logged_tail;
        EXPECT_NE(door.received().find(c.caller_sees), std::string::npos) << printable(door.received());
        EXPECT_EQ(door.error_text(), "") << "standard error is the caller's line under a BBS";
    }
}

} // namespace
