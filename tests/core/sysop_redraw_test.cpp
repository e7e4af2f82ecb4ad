// A caller at the machine gets the machine back after the sysop's chat: from the built door in
// local mode on a pty, the sysop's F10 at the betting menu and ESC to end the chat leave the
// machine drawn again as it was, the money unchanged.
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace test_support;

constexpr std::string_view F10 = "\x1b[21~";

// The sysop's terminal: what the door renders there is UTF-8.
class SysopTerminal {
public:
    explicit SysopTerminal(DoorProcess& door)
        : door_(door)
    {
    }
    // Reads until the screen shows what `shown` looks for; a frame may come in several reads.
    ::testing::AssertionResult wait_until(const std::function<bool(const CallerTerminal&)>& shown)
    {
        return door_.read_until(
            [&](std::string_view received) {
                screen_.feed_utf8(received.substr(fed_));
                fed_ = received.size();
                return shown(screen_);
            },
            WAIT_MS);
    }
    ::testing::AssertionResult wait_for(std::string_view text)
    {
        return wait_until([text](const CallerTerminal& screen) { return screen.contains(text); });
    }
    std::vector<std::string> machine_rows() const
    {
        std::vector<std::string> rows;
        for (int row = 1; row <= 23; ++row)
            rows.push_back(screen_.row_text(row));
        return rows;
    }
    const CallerTerminal& screen() const { return screen_; }

private:
    DoorProcess& door_;
    CallerTerminal screen_;
    std::size_t fed_ = 0;
};

TEST(SysopRedraw, ChatThenEscapeAtTheBettingMenuDrawsTheMachineAgainWithTheMoneyUnchanged)
{
    ScratchDirectory directory;
    copy_example(directory, "door.cfg");
    copy_example(directory, "local/DOOR.SYS", "DOOR.SYS");
    DoorRun run;
    run.arguments = { "door.cfg" };
    // The door's clock moves only while the test waits for its screen, a tenth of a second a
    // step: the title's pause and the one after a lone ESC pass in steps it answers.
    run.stepped_clock = true;
    run.step_while_waiting_ms = 100;
    run.working_directory = directory.path();
    run.line = LineKind::pty;
    DoorProcess door(run);
    SysopTerminal sysop(door);

    ASSERT_TRUE(sysop.wait_for("edraw Screen"));
    door.send("p");
    ASSERT_TRUE(sysop.wait_for("nsert Coin/"));
    door.send("ii");
    // Both coins in, the betting menu below them: all the machine shows until the next key.
    ASSERT_TRUE(sysop.wait_until([](const CallerTerminal& screen) {
        return screen.row_text(18).find("│$48       │  │    2    │") != std::string::npos
            && screen.row_text(21).find("{I}nsert Coin/") != std::string::npos;
    })) << sysop.screen().screen_text();
    const std::vector<std::string> before = sysop.machine_rows();

    door.send(F10);
    ASSERT_TRUE(sysop.wait_for("Sysop chat active"));
    // A lone ESC: the key decoder takes it once no sequence follows.
    door.send("\x1b");
    // The machine as it was, drawn over the chat's last words, the betting menu back.
    EXPECT_TRUE(sysop.wait_until([&](const CallerTerminal&) { return sysop.machine_rows() == before; }));
    EXPECT_FALSE(sysop.screen().contains("Sysop chat ended"))
        << "the machine is drawn over the chat's last words";
    const std::vector<std::string> after = sysop.machine_rows();
    for (std::size_t row = 0; row < before.size(); ++row)
        EXPECT_EQ(after[row], before[row]) << "row " << row + 1;

    // The bet is still on the table: a D deals it.
    door.send("d");
    EXPECT_TRUE(sysop.wait_for("Hold Cards - {"));
}

} // namespace
