// Puts the process-wide state of the door back to its state at program start, so unit tests
// that drive the door's operations in this process do not see one another's state.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace test_support {

struct FakeLine;

// Every piece of process-wide state as at program start (each registered where it is declared,
// the event loop first) and the working directory the tests started in. The unit binary's
// listener calls it before each test.
void reset_process_state();

// The door's records as at start, with the line open on a fresh fake stream that takes all it is
// written (or, with `remote_line` false, a local caller and the line as it stands). A test calls
// it whenever it starts a case afresh; the event loop stands as it is.
void reset_door_state(bool remote_line = true);
// The caller's line: the fake line opened last, by reset_door_state or by the test.
std::shared_ptr<FakeLine> caller_line();
// The caller types `bytes` on that line and the driver reads them (see type in
// fake_line_device.h).
void caller_types(std::string_view bytes);
// What the door has sent the caller since the last call: one pass of the event loop that does
// not wait writes what is still queued, and what the caller's line was written is taken.
std::string sent_to_caller();
// What the line has been written since the last call, without a pass: for a hook that the
// loop runs before its wait, after the transmitter's own hook has written.
std::string written_to_caller();
// Everything the operation sends the caller, taken from the line whenever the door waits (for
// room, a key or a pause), so that a waiting door's output is not left behind.
std::string sent_to_caller_during(const std::function<void()>& operation);

} // namespace test_support
