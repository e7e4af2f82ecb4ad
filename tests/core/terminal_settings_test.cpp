// The caller's pty after the built door: with standard input and output the same terminal (as a
// BBS hands a native door its caller, or the sysop runs it in a terminal), every way out of the
// door leaves the terminal's settings exactly as the door found them.
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

namespace {

using namespace test_support;

std::string describe(const termios& settings)
{
    std::ostringstream text;
    text << std::hex << "iflag " << settings.c_iflag << " oflag " << settings.c_oflag << " cflag "
         << settings.c_cflag << " lflag " << settings.c_lflag << " cc";
    for (cc_t character : settings.c_cc)
        text << ' ' << static_cast<unsigned>(character);
    return text.str();
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
        && a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0
        && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

struct WayOut {
    const char* what;
    const char* drop_file; // the example to copy in as DOOR.SYS, or null for none
    std::function<void(DoorProcess&)> leave;
};

void wait_at_the_machine(DoorProcess& door)
{
    ASSERT_TRUE(door.read_until("uit", WAIT_MS));
}

TEST(TerminalSettings, EveryWayOutLeavesThePtyAsTheDoorFoundIt)
{
    const WayOut ways_out[] = {
        { "the caller quits", "remote/DOOR.SYS",
            [](DoorProcess& door) { ASSERT_TRUE(quit_at_the_machine(door)); } },
        { "the line hangs up", "remote/DOOR.SYS",
            [](DoorProcess& door) {
                wait_at_the_machine(door);
                door.send_signal(SIGHUP);
            } },
        { "the BBS sends SIGTERM", "remote/DOOR.SYS",
            [](DoorProcess& door) {
                wait_at_the_machine(door);
                door.send_signal(SIGTERM);
            } },
        // Six idle minutes, stepped while the test waits for the exit.
        { "the keyboard times out", "remote/DOOR.SYS", [](DoorProcess& door) { wait_at_the_machine(door); } },
        { "the sysop's F8 in a local session", "local/DOOR.SYS",
            [](DoorProcess& door) {
                wait_at_the_machine(door);
                door.send("\x1b[19~");
            } },
        { "the drop file is missing", nullptr, [](DoorProcess&) {} },
    };
    for (const WayOut& way : ways_out) {
        SCOPED_TRACE(way.what);
        ScratchDirectory directory;
        copy_into(directory, example_path("door.cfg"), "door.cfg");
        if (way.drop_file != nullptr)
            copy_into(directory, example_path(way.drop_file), "DOOR.SYS");
        DoorRun run;
        run.arguments = { "door.cfg" };
        run.stepped_clock = true;
        run.step_while_waiting_ms = 1000;
        run.working_directory = directory.path();
        run.line = LineKind::pty;
        DoorProcess door(run);
        ASSERT_TRUE(door.started()) << door.start_error();
        way.leave(door);
        const ExitStatus status = door.wait_exit(WAIT_MS);
        EXPECT_FALSE(status.timed_out);
        const std::optional<termios> after = door.pty_settings_now();
        ASSERT_TRUE(door.pty_settings_at_start().has_value());
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(same_settings(*door.pty_settings_at_start(), *after))
            << "before: " << describe(*door.pty_settings_at_start()) << "\nafter:  " << describe(*after);
    }
}

} // namespace
