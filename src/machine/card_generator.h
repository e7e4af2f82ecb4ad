// The one pseudo-random generator of the run, which only the deal draws from. It is seeded once
// at the start of the session from the operating system's entropy as well as the clock, so that
// knowing when a session started does not reveal its deals or the face-down replacement cards.
#pragma once

#include <cstdint>

namespace machine {

inline constexpr int random_maximum = 32767;

// How a seed is taken: mixed with the system's entropy, as a session seeds with the time in
// seconds, or as it stands, so that the same seed deals the same sequence every time.
enum class Seeding { with_entropy, exactly };

void seed_card_generator(std::uint64_t seed, Seeding seeding = Seeding::with_entropy);

// The next number, 0 to 32767. A generator that was never seeded seeds itself from the
// entropy and the clock first, so that no run ever deals a predictable sequence.
int next_random();

} // namespace machine
