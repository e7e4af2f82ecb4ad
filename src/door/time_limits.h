// The caller's time: clock texts, minutes elapsed and left, the event cut, and waits. All of
// it runs on the program's one clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// Where the newer PCBOARD.SYS layout keeps the caller's minutes left, a 16-bit little-endian
// word kept current in the drop image on every key poll and written back at close.
inline constexpr std::size_t PCBOARD_MINUTES_LEFT_OFFSET = 109;

std::string NOW_TEXT(); // HH:MM:SS
std::string TODAY_TEXT(); // MM/DD/YY
std::int16_t CLOCK_MINUTES(std::string_view text);
std::int16_t MINUTES_ELAPSED();
std::int16_t MINUTES_LEFT();
std::int16_t MINUTES_BEFORE_EVENT();
void CHECK_TIME_LEFT();
// Scaled microseconds from now until the wall-clock minute at which CHECK_TIME_LEFT first finds
// the time used up (0 when it is already); INT64_MAX when the grant outlasts a day's wrap of
// the clock and so never runs out.
std::int64_t us_until_time_runs_out();
// Waits n whole seconds; the line, the timer and the sysop's keys are serviced meanwhile.
// A session that has ended stops the wait early.
void WAIT_SECONDS(int seconds);
// The same without the early stop, for the modem's hang-up timing.
void WAIT_SECONDS_WHATEVER_HAPPENS(int seconds);

// The door-open steps: the event cut and, for the older PCBOARD.SYS layout, the grant.
void APPLY_EVENT_CUT();
void APPLY_OLDER_LAYOUT_GRANT();

} // namespace door
