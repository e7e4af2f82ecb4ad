// Puts the process-wide state of the door back to its state at program start, so unit tests
// that drive the door's operations in this process do not see one another's state.
#pragma once

#include <functional>
#include <string>

namespace test_support {

// Every piece of process-wide state as at program start (each registered where it is declared,
// the event loop first) and the working directory the tests started in. The unit binary's
// listener calls it before each test.
void reset_process_state();

// The door's records as at start, with a line that collects what is sent instead of writing it
// (or, with `remote_line` false, a local caller). A test calls it whenever it starts a case
// afresh; the event loop and the line device stand as they are.
void reset_door_state(bool remote_line = true);
// What the door has queued for the caller since the last call.
std::string sent_to_caller();
// Everything the operation sends the caller. Nothing services a test's line and the transmit
// queue holds less than a whole screen, so whenever the door waits (for room, a key or a pause)
// the queue is emptied here, and a wait for room is cut short.
std::string sent_to_caller_during(const std::function<void()>& operation);

} // namespace test_support
