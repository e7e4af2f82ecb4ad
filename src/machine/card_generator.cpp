// The deal's generator: a 64-bit-state permuted congruential generator whose 32-bit outputs are
// cut to their top 15 bits. Its 128 bits of seed (state and stream) come from the system's
// entropy, stirred together with the session's start time.
#include "machine/card_generator.h"

#include "platform/clock.h"
#include "platform/entropy.h"
#include "platform/process_state.h"

#include <cstddef>

namespace machine {

namespace {

struct GeneratorState {
    std::uint64_t state = 0;
    std::uint64_t increment = 1; // must stay odd
    bool seeded = false;
};

platform::ProcessState<GeneratorState> generator_state { platform::ResetStage::session };
GeneratorState& generator = generator_state.get();

constexpr std::uint64_t multiplier = 6364136223846793005ULL;

// Spreads every bit of its input over the whole word; used to turn seed material into state.
constexpr std::uint64_t splitmix64(std::uint64_t value)
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

std::uint32_t next_output()
{
    const std::uint64_t old_state = generator.state;
    generator.state = old_state * multiplier + generator.increment;
    const auto shifted = static_cast<std::uint32_t>(((old_state >> 18) ^ old_state) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old_state >> 59);
    return (shifted >> rotation) | (shifted << ((32 - rotation) & 31));
}

void seed_from(std::uint64_t initial_state, std::uint64_t stream)
{
    generator.state = 0;
    generator.increment = (stream << 1) | 1;
    next_output();
    generator.state += initial_state;
    next_output();
    generator.seeded = true;
}

std::uint64_t load_word(const unsigned char* bytes)
{
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return word;
}

} // namespace

void seed_card_generator(std::uint64_t seed, Seeding seeding)
{
    if (seeding == Seeding::exactly) {
        seed_from(splitmix64(seed), splitmix64(splitmix64(seed)));
        return;
    }
    unsigned char entropy[16] {};
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (platform::read_entropy(entropy, sizeof entropy)) {
        first = load_word(entropy);
        second = load_word(entropy + 8);
    } else {
        // With no entropy source at all, the finest clock and the process stand in; weaker,
        // but still not something a caller can read off the session's start time.
        const platform::SystemClockReadings clocks = platform::read_system_clocks();
        first = clocks.monotonic_ns;
        second = clocks.wall_ns ^ (platform::process_id() << 40);
    }
    const std::uint64_t clock_mix = splitmix64(seed);
    seed_from(splitmix64(first ^ clock_mix), splitmix64(second + clock_mix));
}

int next_random()
{
    if (!generator.seeded)
        seed_card_generator(static_cast<std::uint64_t>(platform::clock().wall_seconds()));
    return static_cast<int>(next_output() >> 17);
}

} // namespace machine
