// The program's clock stopped, and moved only by the event loop's waits: each wait jumps it to
// the moment the wait would end. A test then sees exactly how long the code under test waited,
// however loaded the machine, with no slack in its expectations and no real time spent.
// Descriptors are not looked at unless the test asks: then a wait first takes whatever is
// ready now (a caller's typed bytes, a child's end), and only a wait that nothing ends moves
// the clock.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "support/stopped_time.h"

namespace test_support {

enum class Descriptors { never_ready, looked_at };

class ClockMovedByWaits {
public:
    explicit ClockMovedByWaits(Descriptors descriptors = Descriptors::never_ready)
    {
        platform::event_loop().set_waiter(
            [this, descriptors](std::vector<pollfd>& watched, std::int64_t now_us, std::int64_t wake_at_us) {
                if (descriptors == Descriptors::looked_at) {
                    const int ready = poll(watched.data(), watched.size(), 0);
                    if (ready != 0)
                        return ready;
                }
                // Only a descriptor or a signal would end this wait, and none will come.
                if (wake_at_us == INT64_MAX) {
                    ADD_FAILURE() << "a wait with no end";
                    return 0;
                }
                if (before_clock_moves)
                    before_clock_moves(wake_at_us - now_us);
                time_.advance(wake_at_us - now_us);
                return 0;
            });
    }
    // Called with the span of every wait that moves the clock, before it moves.
    std::function<void(std::int64_t span_us)> before_clock_moves;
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
