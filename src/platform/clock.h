// The one clock of the program: wall time for dates and the time of day, monotonic time for
// waits and ticks. Tests and demos may run it faster (VPOKER_CLOCK_SCALE) and start it at a
// chosen moment (VPOKER_CLOCK_START), so a whole session with its pauses runs in seconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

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

    // Test hook: the monotonic clock (and the wall clock with it) stands still from now on and
    // moves only when the test advances it; configure() or use_real_time_for_test() ends that.
    void stop_for_test();
    void advance_for_test(std::int64_t scaled_us);
    void use_real_time_for_test();

private:
    double scale_ = 1.0;
    bool stopped_ = false;
    std::int64_t stopped_at_us_ = 0;
    std::int64_t real_start_ns_ = 0;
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
