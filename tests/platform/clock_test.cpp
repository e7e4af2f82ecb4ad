// The clock's two test settings (a faster clock and a chosen starting moment) and the time
// source it reads.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

// Readings the test sets by hand.
struct HandSetTime final : platform::TimeSource {
    std::int64_t now_ns = 5'000'000'000;
    std::int64_t wall_now_us = 1'800'000'000'000'000;
    std::int64_t monotonic_ns() const override { return now_ns; }
    std::int64_t wall_us() const override { return wall_now_us; }
};

struct SettingCase {
    const char* scale;
    const char* start;
    bool accepted;
};

TEST(Clock, SettingsAreCheckedBeforeUse)
{
    const SettingCase cases[] = {
        { nullptr, nullptr, true },
        { "1", nullptr, true },
        { "50", nullptr, true },
        { "2.5", nullptr, true },
        { "0", nullptr, false },
        { "-3", nullptr, false },
        { "fast", nullptr, false },
        { "", nullptr, false },
        { "1e3", nullptr, false },
        { "inf", nullptr, false },
        { "5x", nullptr, false },
        { nullptr, "2026-12-22T23:59:30", true },
        { nullptr, "2024-02-29T00:00:00", true },
        // Past the end of a 32-bit time_t, which a 32-bit build without 64-bit time refuses.
        { nullptr, "2040-02-29T21:00:00", true },
        { nullptr, "2106-02-07T06:28:17", true },
        { nullptr, "2026-02-29T00:00:00", false },
        { nullptr, "2026-13-01T00:00:00", false },
        { nullptr, "2026-12-22 10:00:00", false },
        { nullptr, "2026-12-22T24:00:00", false },
        { nullptr, "2026-12-22T10:00", false },
    };
    for (const auto& c : cases) {
        platform::Clock clock;
        std::string problem = clock.configure(c.scale, c.start);
        EXPECT_EQ(problem.empty(), c.accepted)
            << (c.scale ? c.scale : "-") << " / " << (c.start ? c.start : "-") << ": " << problem;
    }
}

TEST(Clock, StartsAtTheChosenMomentAndRunsFaster)
{
    HandSetTime time;
    platform::Clock clock;
    clock.set_time_source(&time);
    ASSERT_EQ(clock.configure("1000", "2026-12-22T23:59:58"), "");
    std::tm start = clock.local_time();
    EXPECT_EQ(start.tm_hour, 23);
    EXPECT_EQ(start.tm_min, 59);
    EXPECT_EQ(start.tm_mday, 22);
    // At a thousand times the real pace, three real milliseconds carry it past midnight.
    time.now_ns += 3'000'000;
    EXPECT_EQ(clock.monotonic_us(), 3'000'000);
    std::tm later = clock.local_time();
    EXPECT_EQ(later.tm_mday, 23);
    EXPECT_EQ(later.tm_hour, 0);
    EXPECT_EQ(clock.real_ns_for(1'000'000), 1'000'000) << "a scaled second is a real millisecond";
}

TEST(Clock, RunsOnPastTheEndOfA32BitTime)
{
    HandSetTime time;
    platform::Clock clock;
    clock.set_time_source(&time);
    // 2^31 seconds after 1970 falls at 03:14:08 UTC on 19 January 2038; the day after it is
    // past that in every time zone.
    ASSERT_EQ(clock.configure("1000", "2038-01-20T23:59:58"), "");
    EXPECT_GT(clock.wall_seconds(), std::int64_t { 1 } << 31);
    time.now_ns += 3'000'000;
    std::tm later = clock.local_time();
    EXPECT_EQ(later.tm_year + 1900, 2038);
    EXPECT_EQ(later.tm_mon, 0);
    EXPECT_EQ(later.tm_mday, 21);
    EXPECT_EQ(later.tm_hour, 0);
    EXPECT_EQ(later.tm_sec, 1);
}

TEST(Clock, ReadsItsTimeSourceScaledAndGoesOnFromWhereItStoodWhenTheSourceChanges)
{
    HandSetTime earlier;
    HandSetTime time;
    time.now_ns = 77'000'000'000;
    platform::Clock clock;
    clock.set_time_source(&earlier);
    ASSERT_EQ(clock.configure("10", nullptr), "");
    earlier.now_ns += 1'000'000;
    // Set on a running clock, the source carries on from the time the clock showed, whatever
    // its own readings.
    const std::int64_t shown_us = clock.monotonic_us();
    ASSERT_EQ(shown_us, 10'000);
    clock.set_time_source(&time);
    EXPECT_EQ(clock.monotonic_us(), shown_us);
    time.now_ns += 2'000'000;
    EXPECT_EQ(clock.monotonic_us(), shown_us + 20'000) << "two real milliseconds at ten times the pace";

    // Started afresh on the source, the wall time is the source's.
    ASSERT_EQ(clock.configure("10", nullptr), "");
    EXPECT_EQ(clock.monotonic_us(), 0);
    EXPECT_EQ(clock.wall_seconds(), time.wall_now_us / 1'000'000);
    time.now_ns += 100'000'000;
    EXPECT_EQ(clock.wall_seconds(), time.wall_now_us / 1'000'000 + 1);

    // Back on the system's clocks, however far the source had run ahead of them: time still
    // goes on from where it stood, never back.
    time.now_ns += 3'600'000'000'000;
    const std::int64_t ahead_us = clock.monotonic_us();
    clock.set_time_source(nullptr);
    EXPECT_GE(clock.monotonic_us(), ahead_us);
}

} // namespace
