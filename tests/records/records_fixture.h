// What the records tests share: a scratch directory the test works in (the door's data files
// live in the working directory), a fixed date, a caller whose time does not run out while the
// records screen waits, and a key for that wait.
#pragma once

#include "door/door_info.h"
#include "door/text_output.h"
#include "drivers/serial_driver.h"
#include "machine/cards.h"
#include "machine/play_machine.h"
#include "platform/clock.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"
#include "support/working_directory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <unistd.h>

namespace records_test {

// The fixed moment of every records test: DATE_TEXT gives "March 7, 1994".
inline constexpr const char* TEST_MOMENT = "1994-03-07T12:00:00";
inline constexpr const char* TEST_DATE = "March 7, 1994";

class RecordsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        inside_.emplace(directory_.path());
        ASSERT_TRUE(inside_->entered());
        ASSERT_EQ(platform::clock().configure("1", TEST_MOMENT), "");
        test_support::reset_door_state();
        door::ansi_enabled = 1;
        door::door_info.colour = 1;
        door::door_info.caller_name = "Jane Caller";
        door::door_info.minutes_granted = 60;
        door::door_info.open_time = "12:00:00";
        machine::session_bankroll = machine::STARTING_BANKROLL;
        machine::SESSION_HANDS = {};
    }
    void TearDown() override
    {
        inside_.reset();
        platform::clock().configure(nullptr, nullptr);
        test_support::reset_door_state();
    }

    // One key from the caller, for the records screen's wait.
    static void queue_key() { test_support::caller_types(" "); }

    const test_support::ScratchDirectory& directory() const { return directory_; }

private:
    test_support::ScratchDirectory directory_;
    std::optional<test_support::WorkingDirectory> inside_;
};

} // namespace records_test
