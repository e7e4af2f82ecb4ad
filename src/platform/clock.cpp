// The program clock, its two test settings and the system's time source.
#include "platform/clock.h"
#include "platform/process_state.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <time.h>

// A 32-bit system's time_t and off_t are 32 bits wide unless the build asks for 64 (the
// build does, on every 32-bit target): its dates would end in January 2038, and its directory
// reads fail on file systems whose entries do not fit 32 bits.
static_assert(sizeof(time_t) >= 8, "build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(off_t) >= 8, "build with -D_FILE_OFFSET_BITS=64");

namespace platform {

namespace {

std::int64_t steady_ns()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class SystemTimeSource final : public TimeSource {
public:
    std::int64_t monotonic_ns() const override { return steady_ns(); }
    std::int64_t wall_us() const override
    {
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    }
};

// Reads exactly `digits` characters and takes no sign or blank, so the caller must know that many
// are there. Four digits at most are asked for here, so the int cannot overflow.
bool parse_fixed_number(const char* text, int digits, int& out)
{
    out = 0;
    for (int i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

bool parse_local_timestamp(const char* text, std::tm& out)
{
    // The length is checked first: only a text of 19 characters has something at each fixed
    // position read here and by the number parsing below.
    if (std::strlen(text) != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':')
        return false;
    int year, month, day, hour, minute, second;
    if (!parse_fixed_number(text, 4, year) || !parse_fixed_number(text + 5, 2, month)
        || !parse_fixed_number(text + 8, 2, day) || !parse_fixed_number(text + 11, 2, hour)
        || !parse_fixed_number(text + 14, 2, minute) || !parse_fixed_number(text + 17, 2, second))
        return false;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59
        || second > 59)
        return false;
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 leaves it to mktime to work out whether daylight saving time applies on that date.
    parts.tm_isdst = -1;
    // mktime rewrites the fields it is given, so it works on a copy and the fields as typed stay
    // there to compare with.
    std::tm normalised = parts;
    if (mktime(&normalised) == static_cast<time_t>(-1))
        return false;
    // A day that does not exist in its month (February 30) normalises into another month.
    if (normalised.tm_mday != day || normalised.tm_mon != month - 1)
        return false;
    // `out` is set only on success and keeps tm_isdst at -1, so a later mktime on it settles
    // daylight saving in the same way.
    out = parts;
    return true;
}

const TimeSource& system_time_source()
{
    // Built on the first call, so a Clock constructed during static initialisation in another file
    // still finds its source ready.
    static const SystemTimeSource source;
    return source;
}

// `source_` is declared before the other members and so already points at the system's source when
// these initialisers call source().
Clock::Clock()
    : anchor_ns_(source().monotonic_ns())
    , wall_start_us_(source().wall_us())
{
}

std::string Clock::configure_from_environment()
{
    return configure(std::getenv("VPOKER_CLOCK_SCALE"), std::getenv("VPOKER_CLOCK_START"));
}

// Both settings are checked before any member is assigned, so a refused setting leaves the clock
// running as it was.
std::string Clock::configure(const char* scale_text, const char* start_text)
{
    double scale = 1.0;
    if (scale_text != nullptr) {
        char* end = nullptr;
        errno = 0;
        scale = std::strtod(scale_text, &end);
        // strtod alone would also take signs, leading blanks, exponents, hexadecimal, "inf" and
        // "nan"; only digits and points pass here. "1.2.3" passes too, but strtod stops at the
        // second point and the test of `*end` refuses it.
        bool plain_decimal
            = *scale_text != '\0' && std::strspn(scale_text, "0123456789.") == std::strlen(scale_text);
        if (!plain_decimal || end == scale_text || *end != '\0' || errno != 0 || !std::isfinite(scale)
            || scale <= 0.0 || scale > 1'000'000.0)
            return std::string(
                       "VPOKER_CLOCK_SCALE must be a positive decimal number (for example 1 or 50), not \"")
                + scale_text + "\"";
    }
    std::int64_t wall_start_us = source().wall_us();
    if (start_text != nullptr) {
        std::tm parts {};
        if (!parse_local_timestamp(start_text, parts))
            return std::string("VPOKER_CLOCK_START must be a local time as YYYY-MM-DDTHH:MM:SS, not \"")
                + start_text + "\"";
        wall_start_us = static_cast<std::int64_t>(mktime(&parts)) * 1'000'000;
    }
    scale_ = scale;
    anchor_us_ = 0;
    anchor_ns_ = source().monotonic_ns();
    wall_start_us_ = wall_start_us;
    return {};
}

std::int64_t Clock::monotonic_us() const
{
    // The anchor is subtracted as integers, so a large origin costs no precision in the double. At
    // scale 50, 2,000,000 ns of source time gives 2,000,000 * 50 / 1000 = 100,000 us.
    double elapsed_ns = static_cast<double>(source().monotonic_ns() - anchor_ns_);
    return anchor_us_ + static_cast<std::int64_t>(elapsed_ns * scale_ / 1000.0);
}

std::int64_t Clock::wall_seconds() const
{
    std::int64_t now_us = wall_start_us_ + monotonic_us();
    // Rounds down before the epoch as well, where plain division would round towards zero: -1 us
    // gives -((1 + 999,999) / 1,000,000) = -1, and -1,000,000 us also gives -1.
    return now_us >= 0 ? now_us / 1'000'000 : -((-now_us + 999'999) / 1'000'000);
}

std::int64_t Clock::us_until_next_wall_minute() const
{
    constexpr std::int64_t MINUTE_US = 60'000'000;
    std::int64_t now_us = wall_start_us_ + monotonic_us();
    // `%` keeps the sign of a negative time, so a minute is added and the remainder taken again:
    // -1 us becomes 59,999,999 into its minute, 1 us before the next. Exactly on a minute the
    // result is a full 60,000,000, never 0, so a caller always has some time to wait.
    std::int64_t into_minute = ((now_us % MINUTE_US) + MINUTE_US) % MINUTE_US;
    return MINUTE_US - into_minute;
}

std::tm Clock::local_time() const
{
    time_t seconds = static_cast<time_t>(wall_seconds());
    std::tm parts {};
    localtime_r(&seconds, &parts);
    return parts;
}

std::int64_t Clock::real_ns_for(std::int64_t scaled_us) const
{
    if (scaled_us <= 0)
        return 0;
    // Rounded up so that a wait of this length does not end just short of the scaled time. At
    // scale 3, 1 us needs 333.3 ns: after 333 ns the clock would still show 0, after 334 it shows
    // 1.
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(scaled_us) * 1000.0 / scale_));
}

void Clock::set_time_source(const TimeSource* source)
{
    // The time shown must be taken while the old source and its anchor are still in place; the new
    // anchor is then read from the new source, whose origin may differ. A clock showing 5,000,000
    // us that moves to a source reading 0 keeps 5,000,000 as its base and counts on from there.
    anchor_us_ = monotonic_us();
    source_ = source != nullptr ? source : &system_time_source();
    anchor_ns_ = source_->monotonic_ns();
}

SystemClockReadings read_system_clocks()
{
    timespec wall {};
    clock_gettime(CLOCK_REALTIME, &wall);
    return SystemClockReadings { static_cast<std::uint64_t>(steady_ns()),
        static_cast<std::uint64_t>(wall.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(wall.tv_nsec) };
}

Clock& clock()
{
    static ProcessState<Clock> instance { ResetStage::session };
    return *instance;
}

namespace {
// A case started afresh runs on the system's time again, from where the clock stood.
const PartReset clock_runs_on { ResetStage::records, [] { clock().set_time_source(nullptr); } };
} // namespace

} // namespace platform
