// A whole session of the built door played by a scripted caller: intro, title, machine,
// several hands, quit, outro, with the caller's screen read through a terminal emulator.
#include "platform/cp437.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace test_support;
using namespace platform::literals;

constexpr int WAIT_MS = 20000;

struct SessionCase {
    const char* name;
    LineKind line;
    const char* graphics; // DOOR.SYS line 20
    friend void PrintTo(const SessionCase& session, std::ostream* out) { *out << session.name; }
};

class WholeSession : public ::testing::TestWithParam<SessionCase> {
protected:
    void SetUp() override
    {
        directory.write_file("door.cfg", "Vorlane Poker\nDOOR.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n");
        copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS");
        std::string text = directory.read_file("DOOR.SYS").value();
        text.replace(text.find("\r\nGR\r\n"), 6, std::string("\r\n") + GetParam().graphics + "\r\n");
        directory.write_file("DOOR.SYS", text);
    }

    DoorRun run() const
    {
        DoorRun run;
        run.arguments = { "door.cfg" };
        run.environment = { { "VPOKER_CLOCK_SCALE", "100" } };
        run.working_directory = directory.path();
        run.line = GetParam().line;
        return run;
    }

    // Waits until the caller's screen shows the text somewhere.
    static ::testing::AssertionResult shows(
        DoorProcess& door, CallerTerminal& screen, const std::string& text)
    {
        return door.read_until([&](std::string_view) { return screen.contains(text); }, WAIT_MS);
    }

    // The value in the bankroll panel (row 18, columns 9 to 16).
    static std::string bankroll_panel(const CallerTerminal& screen)
    {
        return screen.cp437_row(18).substr(8, 8);
    }

    ScratchDirectory directory;
};

TEST_P(WholeSession, IntroTitleMachineHandsQuitAndOutro)
{
    DoorProcess door(run());
    CallerTerminal screen;
    door.attach_terminal(&screen);

    ASSERT_TRUE(shows(door, screen, "p r e s e n t s"));
    ASSERT_TRUE(shows(door, screen, "VERSION 2.0"));
    // The machine with its main menu, after the title has passed by itself.
    ASSERT_TRUE(shows(door, screen, "{Q}uit"));
    EXPECT_EQ(screen.find("{R}edraw Screen"), std::make_optional(std::pair { 21, 10 }));
    EXPECT_EQ(bankroll_panel(screen), "50      ");
    EXPECT_TRUE(screen.contains("BANKROLL"));
    EXPECT_EQ(screen.cp437_row(5).substr(6, 11), "│ VORLANE │"_cp437.view()) << "cards face down";

    door.send("p");
    ASSERT_TRUE(shows(door, screen, "{I}nsert Coin/{P}lay Credit"));
    door.send("ii");
    ASSERT_TRUE(door.read_until([&](std::string_view) { return screen.cp437_row(18)[25] == '2'; }, WAIT_MS));
    EXPECT_EQ(bankroll_panel(screen), "48      ");

    for (int hand = 0; hand < 3; ++hand) {
        SCOPED_TRACE(hand);
        door.send("d");
        ASSERT_TRUE(shows(door, screen, "Hold Cards - {1}"));
        // Five faces up: the windows' middle rows name a suit.
        for (int window = 0; window < 5; ++window) {
            std::string middle = screen.cp437_row(6).substr(static_cast<std::size_t>(6 + 14 * window), 11);
            EXPECT_TRUE(middle.find("SPADES") != std::string::npos
                || middle.find("CLUBS") != std::string::npos || middle.find("DIAMONDS") != std::string::npos
                || middle.find("HEARTS") != std::string::npos)
                << middle;
        }
        door.send("13");
        ASSERT_TRUE(door.read_until(
            [&](std::string_view) { return screen.colour_at(13, 9).blink && screen.colour_at(13, 37).blink; },
            WAIT_MS));
        door.send("d");
        ASSERT_TRUE(shows(door, screen, "{I}nsert Coin/{P}lay Credit"));
        ASSERT_TRUE(
            door.read_until([&](std::string_view) { return screen.cp437_row(18)[25] == '0'; }, WAIT_MS));
        EXPECT_FALSE(screen.colour_at(13, 9).blink) << "the HOLD buttons are unlit after the draw";
        door.send("i");
        ASSERT_TRUE(
            door.read_until([&](std::string_view) { return screen.cp437_row(18)[25] == '1'; }, WAIT_MS));
    }
    door.send("mq");
    ASSERT_TRUE(shows(door, screen, "PRESS ANY KEY TO CONTINUE"));
    EXPECT_TRUE(screen.contains("LAST ROYAL FLUSH"));
    EXPECT_TRUE(screen.contains("HIGHEST BANKROLL (SINGLE GAMING SESSION)"));
    door.send(" ");
    ASSERT_TRUE(shows(door, screen, "Thanks for playing"));
    // The records screen comes once the journal is on the disk; score.fil itself is written
    // while the caller reads it, before the door takes the key that leaves it.
    EXPECT_TRUE(directory.exists("score.fil"));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_FALSE(directory.exists("doorbusy.fil"));
}

TEST_P(WholeSession, AnIdleCallerIsWarnedAndTimedOut)
{
    DoorProcess door(run());
    CallerTerminal screen;
    door.attach_terminal(&screen);
    ASSERT_TRUE(shows(door, screen, "{Q}uit"));
    // Two counted minutes of idling bring the first warning beep, six the time-out.
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_GE(screen.bell_count(), 4 + 1) << "warnings at 2, 3, 4 and 5 minutes, then the time-out's message";
    EXPECT_NE(door.received().find("Automatic disconnect, Keyboard Timeout!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lines, WholeSession,
    ::testing::Values(SessionCase { "colour_socket", LineKind::socket_pair, "GR" },
        SessionCase { "plain_pty", LineKind::pty, "NG" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
