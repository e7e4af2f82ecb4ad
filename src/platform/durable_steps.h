// The steps after which a file change is on the disk, counted for the whole run, with the test
// setting VPOKER_KILL_AFTER_STEP=N that kills the process (SIGKILL, as a power cut or kill -9)
// right after the N-th, so that tests can stop a daily run or a session's end after each of its
// writes in turn.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct DurableSteps {
    int kill_after_step = 0; // 0: never
    int steps_taken = 0;
    // Told of every step by name, for tests that follow the order of the writes.
    std::function<void(std::string_view what)> on_step;
};

DurableSteps& durable_steps();
void reset_durable_steps();

// Reads VPOKER_KILL_AFTER_STEP; a value that is not a positive whole number is refused with a
// message naming it (empty when all is well).
std::string configure_durable_steps_from_environment();

// A write, rename, removal or sync has reached the disk.
void reached_durable_step(std::string_view what);

} // namespace platform
