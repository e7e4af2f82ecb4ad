// How long a test waits for an event (a prompt, a byte, the child's exit, another thread's
// signal) before it fails.
#pragma once

namespace test_support {

// It measures nothing: the event comes within milliseconds, and the bound only ends a broken run.
inline constexpr int WAIT_MS = 20000;

} // namespace test_support
