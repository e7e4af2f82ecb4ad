// Enter as a telnet caller sends it, CR LF or CR NUL, over a socket to the built door with every
// byte in a write of its own: the byte after the CR is part of the Enter, so no page is skipped
// and no key after it is lost.
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "tournament/tournament_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace test_support;

const std::string NUL(1, '\0');

// Each byte alone: the door has read it before the next is sent, so each comes in a read of its
// own.
void send_apart(DoorProcess& door, std::initializer_list<std::string> bytes)
{
    for (const std::string& byte : bytes) {
        ASSERT_TRUE(door.send(byte));
        ASSERT_TRUE(door.wait_until_read(WAIT_MS));
    }
}

::testing::AssertionResult shows(DoorProcess& door, CallerTerminal& screen, std::string_view text)
{
    return door.read_until([&](std::string_view) { return screen.contains(text); }, WAIT_MS);
}

TEST(EnterOverSocket, CrLfAndCrNulAreOneEnterAtTheQuestionThePagesAndTheBettingMenu)
{
    ScratchDirectory directory;
    copy_into(directory, example_path("door.cfg"), "door.cfg");
    copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS");
    const auto info = tournament::TOURNAMENT_INFO { "March 7, 1994", 7, 0, 0 }.encode();
    directory.write_file(tournament::TOURNAMENT_INFO_FILE, std::string(info.begin(), info.end()));
    DoorRun run;
    run.arguments = { "door.cfg" };
    // The door's clock moves only while the test waits for its screen, a quarter of a second a
    // step: no time of the door's passes between two bytes sent apart.
    run.stepped_clock = true;
    run.step_while_waiting_ms = 250;
    run.working_directory = directory.path();
    run.line = LineKind::socket_pair;
    DoorProcess door(run);
    CallerTerminal screen;
    door.attach_terminal(&screen);

    // The yes/no question: Enter is yes; the LF after it must not dismiss the status screen, so
    // the q that follows is that screen's key and not the machine's Quit.
    ASSERT_TRUE(shows(door, screen, "Do you wish to join the tournament?"));
    send_apart(door, { "\r", "\n" });
    ASSERT_TRUE(shows(door, screen, "T O U R N A M E N T   S T A T U S"));
    send_apart(door, { "q" });
    ASSERT_TRUE(shows(door, screen, "}edraw Screen"));

    // The instruction pages: Enter on each question shows the next page, and the LF after the
    // Enter on the second leaves the third page up for the q that follows.
    send_apart(door, { "i" });
    ASSERT_TRUE(shows(door, screen, "REVIEW WINNING HANDS AND PAYOFF VALUES?"));
    send_apart(door, { "\r", "\n" });
    ASSERT_TRUE(shows(door, screen, "REVIEW THE TOURNAMENT INSTRUCTIONS?"));
    send_apart(door, { "\r", "\n" });
    ASSERT_TRUE(shows(door, screen, "PRESS ANY KEY TO RETURN TO THE GAME"));
    send_apart(door, { "q" });
    ASSERT_TRUE(shows(door, screen, "}edraw Screen"));

    // The betting menu: CR, NUL and I each on their own; the I inserts a coin.
    send_apart(door, { "p" });
    ASSERT_TRUE(shows(door, screen, "nsert Coin"));
    send_apart(door, { "\r", NUL, "i" });
    EXPECT_TRUE(door.read_until([&](std::string_view) { return screen.cp437_row(18)[25] == '1'; }, WAIT_MS))
        << "the coin after CR NUL";

    send_apart(door, { "q" });
    ASSERT_TRUE(shows(door, screen, "PRESS ANY KEY TO CONTINUE"));
    door.send(" ");
    ASSERT_TRUE(shows(door, screen, "VIEW TOURNAMENT HISTORY?"));
    door.send("n");
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

} // namespace
