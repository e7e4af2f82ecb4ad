// The door's last bytes under a BBS that relays its pty only while the door runs and stops
// reading the moment the door exits: the caller still gets the closing message whole.
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace test_support;

// How often the relay's loop wakes to read the pty, as a BBS busy with other callers does.
constexpr int RELAY_PASS_MS = 50;

std::string door_sys_with_minutes_left(int minutes)
{
    std::string text;
    const std::string lines[] = { "COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "Test Caller",
        "Loopback City", "123-456-7890", "123-456-7890", "NOPE", "100", "11", "12/22/26",
        std::to_string(minutes * 60), std::to_string(minutes), "GR", "25" };
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

enum class Ending { quit, time_expired, keyboard_timeout };

struct ClosingCase {
    const char* what;
    Ending ending;
    int exit_code;
    const char* last_bytes; // what the caller must have received last
};

TEST(ClosingBytes, ACallerStillConnectedGetsTheClosingMessageWholeFromARelayThatStopsAtExit)
{
    const ClosingCase cases[] = {
        { "the caller quits", Ending::quit, 0,
            "\x1b[0;40m\r\n\x1b[1;32mReturning to system, Please wait...      \r\n" },
        { "the caller's time runs out", Ending::time_expired, 1,
            "\x1b[0;40m\r\n\x1b[1;32m\r\n\a Returning to system, time Expired!" },
        { "the caller types nothing", Ending::keyboard_timeout, 1,
            "\x1b[0;40m\r\n\x1b[1;32m\r\n\aAutomatic disconnect, Keyboard Timeout!" },
    };
    for (const ClosingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory directory;
        directory.write_file("door.cfg", "Vorlane Poker\nDOOR.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n");
        directory.write_file(
            "DOOR.SYS", door_sys_with_minutes_left(c.ending == Ending::time_expired ? 3 : 60));
        DoorRun run;
        run.arguments = { "door.cfg" };
        // The door's time moves by the test's steps while it waits: its pauses, the caller's
        // minutes and the stay for the relay after the last byte.
        run.stepped_clock = true;
        run.step_while_waiting_ms = 10000;
        run.working_directory = directory.path();
        run.line = LineKind::pty;
        DoorProcess door(run);
        if (c.ending == Ending::quit) {
            ASSERT_TRUE(quit_at_the_machine(door));
        }
        EXPECT_EQ(door.wait_exit_relaying_while_running(RELAY_PASS_MS, WAIT_MS),
            ExitStatus::with_code(c.exit_code));
        const std::string& received = door.received();
        const std::string expected = c.last_bytes;
        ASSERT_GE(received.size(), expected.size());
        EXPECT_EQ(printable(received.substr(received.size() - expected.size())), printable(expected));
    }
}

} // namespace
