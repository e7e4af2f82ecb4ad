// What a scripted caller does again and again in the end-to-end tests of the built door.
#pragma once

#include <gtest/gtest.h>

namespace test_support {

class DoorProcess;

// The caller waits for the machine's main menu, quits, and dismisses the records screen.
::testing::AssertionResult quit_at_the_machine(DoorProcess& door, int timeout_ms = 20000);
// At the machine's main menu, the caller plays one coin on one hand, draws with nothing held and
// goes back to the menu.
::testing::AssertionResult play_a_hand_holding_nothing(DoorProcess& door, int timeout_ms = 20000);

} // namespace test_support
