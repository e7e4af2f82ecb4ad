// The caller's side of the machine-screen and card-face tests: the door set up for one remote
// caller with an ANSI terminal, what the machine sends collected, and the caller's terminal
// that shows it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "door/door_info.h"
#include "door/text_output.h"
#include "machine/play_machine.h"
#include "platform/event_loop.h"
#include "support/caller_terminal.h"
#include "support/door_state.h"

namespace machine_tests {

// The transmit queue holds 2047 bytes, less than the whole machine, and nothing services the
// test's line: when the driver waits for room, the queue is emptied here and the wait is cut
// short, so a drawing neither stalls nor loses a byte.
class SentToCaller {
public:
    static std::string during(const std::function<void()>& drawing)
    {
        static const bool hooked = [] {
            platform::event_loop().add_before_wait([] {
                if (!collected().active)
                    return;
                collected().bytes += test_support::sent_to_caller();
                platform::event_loop().wake_from_signal();
            });
            return true;
        }();
        (void)hooked;
        test_support::sent_to_caller();
        collected().bytes.clear();
        collected().active = true;
        drawing();
        collected().active = false;
        collected().bytes += test_support::sent_to_caller();
        return std::exchange(collected().bytes, {});
    }

private:
    struct Collected {
        bool active = false;
        std::string bytes;
    };
    static Collected& collected()
    {
        static Collected state;
        return state;
    }
};

// A caller with an ANSI terminal, in the colour form unless a test says otherwise.
class CallerScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::reset_door_state();
        door::door_info.colour = 1;
        door::door_info.screen_display = true;
        door::SET_ANSI(1);
        machine::session_bankroll = machine::STARTING_BANKROLL;
    }
    void TearDown() override { machine::session_bankroll = machine::STARTING_BANKROLL; }

    // The bytes a drawing sends, which the caller's terminal then shows.
    std::string draw(const std::function<void()>& drawing)
    {
        std::string bytes = SentToCaller::during(drawing);
        terminal.feed(bytes);
        return bytes;
    }

    // Every cell's colour, row by row, to compare a screen before and after a drawing.
    std::vector<test_support::CellColour> colours() const
    {
        std::vector<test_support::CellColour> cells;
        for (int row = 1; row <= test_support::CALLER_ROWS; ++row) {
            for (int column = 1; column <= test_support::CALLER_COLUMNS; ++column)
                cells.push_back(terminal.colour_at(row, column));
        }
        return cells;
    }

    test_support::CallerTerminal terminal;
};

} // namespace machine_tests
