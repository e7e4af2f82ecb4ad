// The sysop's own terminal in local mode, from the built door on a pty: a terminal smaller
// than 80 x 25 is named in one line before the session and shows the screen's top left, and
// at the end the status line is cleared with the cursor below the game's last line.
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace test_support;

constexpr const char* NOTICE
    = "vpoker: this terminal is 80 x 24, smaller than 80 x 25: the top left is shown.";

DoorRun local_run(const ScratchDirectory& directory, int rows)
{
    DoorRun run;
    run.arguments = { "door.cfg" };
    // The door's clock moves only while the test waits for it, a quarter of a second a step.
    run.stepped_clock = true;
    run.step_while_waiting_ms = 250;
    run.working_directory = directory.path();
    run.line = LineKind::pty;
    run.pty_rows = rows;
    return run;
}

struct LocalDirectory {
    LocalDirectory()
    {
        copy_example(directory, "door.cfg");
        copy_example(directory, "local/DOOR.SYS", "DOOR.SYS");
    }
    ScratchDirectory directory;
};

TEST(LocalTerminal, AnEightyByTwentyFourTerminalIsToldSoAndTheSessionGoesOn)
{
    LocalDirectory local;
    DoorProcess door(local_run(local.directory, 24));
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    const std::string& received = door.received();
    ASSERT_TRUE(received.starts_with(NOTICE))
        << "the notice comes first: " << printable(received.substr(0, 120));
    // One line: the pty's output processing may add a CR of its own before the LF.
    const std::size_t line_end = received.find('\n');
    EXPECT_EQ(received.find_first_not_of('\r', std::string(NOTICE).size()), line_end);
    EXPECT_EQ(received.find("\x1b[25;"), std::string::npos)
        << "nothing is drawn below the terminal's last row";
    EXPECT_NE(received.find("Thanks for playing"), std::string::npos);
}

TEST(LocalTerminal, AFullSizeTerminalGetsNoNoticeAndIsLeftBelowTheGame)
{
    for (int rows : { 25, 40 }) {
        LocalDirectory local;
        DoorProcess door(local_run(local.directory, rows));
        CallerTerminal screen;
        door.attach_terminal(&screen);
        ASSERT_TRUE(quit_at_the_machine(door));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
        const std::string& received = door.received();
        EXPECT_EQ(received.find("vpoker: this terminal"), std::string::npos) << rows;
        EXPECT_EQ(received.substr(0, 2), "\x1b[") << "the screen is drawn at once";
        // The status line is cleared and the cursor waits on row 24, below the game's screen.
        EXPECT_TRUE(received.ends_with("\x1b[24;1H\x1b[J"))
            << printable(received.substr(received.size() - 40));
        EXPECT_EQ(screen.row_text(24), std::string(80, ' ')) << rows;
        EXPECT_EQ(screen.row_text(25), std::string(80, ' ')) << rows;
    }
}

} // namespace
