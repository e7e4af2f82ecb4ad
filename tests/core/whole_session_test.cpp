// A whole session of the built door played by a scripted caller: intro, title, machine,
// several hands, quit, outro, with the caller's screen read through a terminal emulator.
#include "platform/cp437.h"
#include "platform/event_loop.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace test_support;
using namespace platform::literals;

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

    // The door's clock moves only while the test waits for it, a quarter of a second a step:
    // the title's pause and the others pass in steps the door answers.
    DoorRun run() const
    {
        DoorRun run;
        run.arguments = { "door.cfg" };
        run.stepped_clock = true;
        run.step_while_waiting_ms = 250;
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
    DoorRun stepped = run();
    stepped.step_while_waiting_ms = 0;
    DoorProcess door(stepped);
    CallerTerminal screen;
    door.attach_terminal(&screen);
    // The door's clock moves only by the test's steps; a bell is placed at the step it came in.
    constexpr std::int64_t STEP_MS = 500;
    std::int64_t door_ms = 0;
    std::vector<std::int64_t> bells_at_ms;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (std::chrono::steady_clock::now() < deadline && door.step_clock(STEP_MS)) {
        door_ms += STEP_MS;
        while (static_cast<int>(bells_at_ms.size()) < screen.bell_count())
            bells_at_ms.push_back(door_ms);
    }
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    // The step that timed the caller out has no answer: the door ended.
    while (static_cast<int>(bells_at_ms.size()) < screen.bell_count())
        bells_at_ms.push_back(door_ms + STEP_MS);
    EXPECT_NE(door.received().find("Automatic disconnect, Keyboard Timeout!"), std::string::npos);
    // Two counted minutes of idling (59 seconds of 19 ticks each) bring the first warning, and
    // each counted minute after it the next, until the time-out at six rings once more and its
    // message brings the last.
    constexpr std::int64_t COUNTED_MINUTE_US = 59 * 19 * platform::TICK_US;
    std::vector<std::int64_t> minute_of_bell;
    for (std::int64_t at_ms : bells_at_ms)
        minute_of_bell.push_back(at_ms * 1000 / COUNTED_MINUTE_US);
    if (GetParam().line == LineKind::socket_pair) {
        EXPECT_EQ(minute_of_bell, (std::vector<std::int64_t> { 2, 3, 4, 5, 6, 6 }))
            << ::testing::PrintToString(bells_at_ms);
    } else {
        // A pty hands the bytes on a moment after the door wrote them: a bell may be read a
        // step late, never early.
        EXPECT_EQ(minute_of_bell.size(), 6U) << ::testing::PrintToString(bells_at_ms);
    }
}

// A line on the clock's descriptor that is not a step ends the steps: the door closes its end
// and plays on, its clock standing where it stood.
TEST_P(WholeSession, AStepThatIsNotOneEndsTheSteps)
{
    DoorProcess door(run());
    CallerTerminal screen;
    door.attach_terminal(&screen);
    ASSERT_TRUE(shows(door, screen, "{Q}uit"));
    EXPECT_FALSE(door.step_clock(-5));
    EXPECT_FALSE(door.door_took_steps());
    ASSERT_TRUE(door.send_signal(SIGKILL));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::by_signal(SIGKILL)) << "it still ran";
}

INSTANTIATE_TEST_SUITE_P(Lines, WholeSession,
    ::testing::Values(SessionCase { "colour_socket", LineKind::socket_pair, "GR" },
        SessionCase { "plain_pty", LineKind::pty, "NG" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
