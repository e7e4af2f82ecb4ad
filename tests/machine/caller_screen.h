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

struct SentToCaller {
    static std::string during(const std::function<void()>& drawing)
    {
        return test_support::sent_to_caller_during(drawing);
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
