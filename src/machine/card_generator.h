// The one pseudo-random generator of the run, which only the deal draws from. It is seeded once
// at the start of the session from the operating system's entropy as well as the clock, so that
// knowing when a session started does not reveal its deals or the face-down replacement cards.
#pragma once

#include <cstdint>

namespace machine {

inline constexpr int random_maximum = 32767;

// Seeds from the system's entropy mixed with `clock_seconds` (the current time in seconds).
void seed_card_generator(std::uint64_t clock_seconds);

// Seeds from `exact_seed` alone, so that a test gets the same sequence every time.
void seed_card_generator_for_test(std::uint64_t exact_seed);

// The next number, 0 to 32767. A generator that was never seeded seeds itself from the
// entropy and the clock first, so that no run ever deals a predictable sequence.
int next_random();

} // namespace machine
