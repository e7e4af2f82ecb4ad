// The program's clock stopped, and moved only by the event loop's waits: each wait jumps it to
// the moment the wait would end. A test then sees exactly how long the code under test waited,
// however loaded the machine, with no slack in its expectations and no real time spent.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "support/stopped_time.h"

namespace test_support {

class ClockMovedByWaits {
public:
    ClockMovedByWaits()
    {
        platform::event_loop().set_waiter(
            [this](std::vector<pollfd>&, std::int64_t now_us, std::int64_t wake_at_us) {
                // Only a descriptor or a signal would end this wait, and none will come.
                if (wake_at_us == INT64_MAX) {
                    ADD_FAILURE() << "a wait with no end";
                    return 0;
                }
                time_.advance(wake_at_us - now_us);
                return 0;
            });
    }
    ~ClockMovedByWaits() { platform::event_loop().set_waiter(nullptr); }
    ClockMovedByWaits(const ClockMovedByWaits&) = delete;
    ClockMovedByWaits& operator=(const ClockMovedByWaits&) = delete;

    // The clock's time that `operation` took.
    template<typename Operation> static std::int64_t us_taken(Operation&& operation)
    {
        const std::int64_t start_us = platform::clock().monotonic_us();
        operation();
        return platform::clock().monotonic_us() - start_us;
    }

private:
    StoppedTime time_;
};

} // namespace test_support
