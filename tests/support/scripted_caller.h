// What a scripted caller does again and again in the end-to-end tests of the built door.
#pragma once

#include <gtest/gtest.h>

namespace test_support {

class DoorProcess;

// The caller waits for the machine's main menu, quits, and dismisses the records screen.
::testing::AssertionResult quit_at_the_machine(DoorProcess& door, int timeout_ms = 20000);

} // namespace test_support
