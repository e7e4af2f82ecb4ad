// The one clock of the program: wall time for dates and the time of day, monotonic time for
// waits and ticks. Tests and demos may run it faster (VPOKER_CLOCK_SCALE) and start it at a
// chosen moment (VPOKER_CLOCK_START), so a whole session with its pauses runs in seconds; a test
// that must say exactly how much time passes moves it by steps (VPOKER_CLOCK_STEPS, clock_steps.h).
// What the clock reads comes from a time source: the system's clocks unless another is set.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Unscaled readings the clock is built on. The system's own is the default; a test that must
// see exactly how long the code waited sets one that moves only when it says.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Monotonic time in nanoseconds from any fixed origin; it never goes back.
    virtual std::int64_t monotonic_ns() const = 0;
    // Microseconds since the epoch now, read where the clock starts its wall time.
    virtual std::int64_t wall_us() const = 0;
};

// CLOCK_MONOTONIC and CLOCK_REALTIME.
const TimeSource& system_time_source();

class Clock {
public:
    // Runs at real speed from the moment of construction until configured otherwise.
    Clock();

    // Reads VPOKER_CLOCK_SCALE and VPOKER_CLOCK_START. Returns an empty string on success,
    // otherwise the message that explains what is wrong with the setting.
    std::string configure_from_environment();
    // The same from explicit values (null means "not set"), for tests.
    std::string configure(const char* scale_text, const char* start_text);

    // Scaled monotonic time since the clock was configured, in microseconds.
    std::int64_t monotonic_us() const;
    // The local wall time now (scaled from the start moment).
    std::tm local_time() const;
    // Seconds since the epoch of the scaled wall clock.
    std::int64_t wall_seconds() const;

    // Scaled microseconds until the wall clock next reaches a whole minute.
    std::int64_t us_until_next_wall_minute() const;

    // A scaled span in microseconds as a real span in nanoseconds, for poll time-outs.
    std::int64_t real_ns_for(std::int64_t scaled_us) const;
    double scale() const { return scale_; }

    // Reads `source` from now on (null: the system's). The clock goes on from the time it
    // showed, at the same scale, so no wait or tick count sees time jump or run backwards;
    // the source must outlive its use. configure() keeps the source and starts afresh on it.
    void set_time_source(const TimeSource* source);

private:
    const TimeSource& source() const { return *source_; }

    const TimeSource* source_ = &system_time_source();
    double scale_ = 1.0;
    // The scaled time shown when the source read `anchor_ns_`; the clock counts on from there.
    std::int64_t anchor_us_ = 0;
    std::int64_t anchor_ns_ = 0;
    std::int64_t wall_start_us_ = 0; // microseconds since the epoch at the start moment
};

Clock& clock();

// The system clocks' own finest readings, unscaled: seed material where the system has no
// entropy to give. Every time the program keeps comes from Clock, never from these.
struct SystemClockReadings {
    std::uint64_t monotonic_ns = 0;
    std::uint64_t wall_ns = 0;
};
SystemClockReadings read_system_clocks();

// Parses "YYYY-MM-DDTHH:MM:SS" as local time; false when malformed.
bool parse_local_timestamp(const char* text, std::tm& out);

} // namespace platform
