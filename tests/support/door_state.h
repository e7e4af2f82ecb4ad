// Puts the process-wide records of the door back to their state at program start, so unit
// tests that drive the door's operations in this process do not see one another's state.
#pragma once

#include <string>

namespace test_support {

// Everything as at start, with a line that collects what is sent instead of writing it.
void reset_door_state(bool remote_line = true);
// What the door has queued for the caller since the last call.
std::string sent_to_caller();

} // namespace test_support
