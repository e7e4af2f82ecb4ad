// The clock's two test settings: a faster clock and a chosen starting moment.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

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
    platform::Clock clock;
    ASSERT_EQ(clock.configure("1000", "2026-12-22T23:59:58"), "");
    std::tm start = clock.local_time();
    EXPECT_EQ(start.tm_hour, 23);
    EXPECT_EQ(start.tm_min, 59);
    EXPECT_EQ(start.tm_mday, 22);
    // At a thousand times the real pace, a few real milliseconds carry it past midnight.
    std::int64_t began = clock.monotonic_us();
    while (clock.monotonic_us() - began < 3'000'000) { }
    std::tm later = clock.local_time();
    EXPECT_EQ(later.tm_mday, 23);
    EXPECT_EQ(later.tm_hour, 0);
    EXPECT_EQ(clock.real_ns_for(1'000'000), 1'000'000) << "a scaled second is a real millisecond";
}

} // namespace
