// A time source for the program's clock that stands still and moves only when the test moves
// it, set on the clock for as long as it lives. The clock goes on from the time it showed when
// the source was set, and from where the source left it when the source goes.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace test_support {

class StoppedTime final : public platform::TimeSource {
public:
    StoppedTime()
        : wall_us_(platform::system_time_source().wall_us())
    {
        platform::clock().set_time_source(this);
    }
    ~StoppedTime() override { platform::clock().set_time_source(nullptr); }
    StoppedTime(const StoppedTime&) = delete;
    StoppedTime& operator=(const StoppedTime&) = delete;

    std::int64_t monotonic_ns() const override { return now_ns_; }
    std::int64_t wall_us() const override { return wall_us_; }

    // Moves the clock on by exactly `scaled_us` of its own (scaled) time; nothing for a span
    // that is not positive.
    void advance(std::int64_t scaled_us)
    {
        if (scaled_us <= 0)
            return;
        auto& clock = platform::clock();
        const std::int64_t target_us = clock.monotonic_us() + scaled_us;
        now_ns_ += clock.real_ns_for(scaled_us);
        // The clock's scaling rounds: a few nanoseconds either way land it on the microsecond.
        for (int step = 0; step < 1000 && clock.monotonic_us() > target_us; ++step)
            --now_ns_;
        for (int step = 0; step < 1000 && clock.monotonic_us() < target_us; ++step)
            ++now_ns_;
        EXPECT_EQ(clock.monotonic_us(), target_us) << "the clock does not read this time source";
    }

private:
    std::int64_t now_ns_ = 0;
    const std::int64_t wall_us_;
};

} // namespace test_support
