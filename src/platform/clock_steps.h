// The clock moved by a test: VPOKER_CLOCK_STEPS names a descriptor from which the door's clock
// takes its steps. The clock then stands still and moves only by them, so a test sets exactly
// how much of the door's time passes, however loaded the machine. For tests and demonstrations.
#pragma once

#include <string>

namespace platform {

// Reads VPOKER_CLOCK_STEPS. When set it must be a number naming an open descriptor (3 or
// above) that the program may read, and VPOKER_CLOCK_SCALE must not be set as well. The clock
// then stands still; the event loop watches the descriptor, each line written to it ("250\n":
// milliseconds of the door's clock, 0 to 3600000) moves the clock on that far at once, and the
// ticks that came due run. The door answers each step with one byte ("\n") on the same
// descriptor once it has acted on everything the step brought and waits again (for a key, a
// byte, the next step), so a test knows when to look. A line that is not a step, or the end
// of the descriptor, ends the steps: the descriptor is closed and the clock stands still from
// then on. Returns an empty string when all is well, otherwise what is wrong with the setting.
std::string configure_clock_steps_from_environment();
// The same from an explicit value (null: not set) beside VPOKER_CLOCK_SCALE's, for tests.
std::string configure_clock_steps(const char* steps_text, const char* scale_text);

} // namespace platform
