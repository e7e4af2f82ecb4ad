// Waiting for the session that holds the node lock.
#include "core/event_wait.h"

#include "core/node_lock.h"
#include "core/plain_console.h"
#include "platform/lock_wait.h"

#include <cstdint>
#include <string>

namespace core {

namespace {
// How often the node lock is asked about while a session plays.
constexpr std::int64_t RETRY_US = 1'000'000;
} // namespace

void wait_for_playing_session(int minutes)
{
    const NodeLockStatus status = node_lock_status();
    if (status.state != NodeLockState::HELD)
        return;
    PLAIN_CONSOLE_WRITE("vpoker: a session is playing (doorbusy.fil held by process "
        + std::to_string(status.holder_pid) + "); waiting up to " + std::to_string(minutes)
        + " minutes for it to end\n");
    // The run takes nothing here: it only watches the lock go, through the same paced wait as
    // every lock of the program.
    const platform::LockWaitResult waited = platform::wait_for_lock(
        []() -> platform::LockAttempt {
            const NodeLockStatus now = node_lock_status();
            if (now.state != NodeLockState::HELD)
                return { platform::LockAttempt::State::taken, 0, 0 };
            return { platform::LockAttempt::State::held, now.holder_pid, 0 };
        },
        platform::LockWaitPace { static_cast<std::int64_t>(minutes) * 60'000'000, RETRY_US });
    // Stopped by a signal: the run's own checks take it from here.
    if (waited.outcome == platform::LockWaitOutcome::timed_out)
        PLAIN_CONSOLE_WRITE("vpoker: the session still plays (doorbusy.fil held by process "
            + std::to_string(waited.holder_pid) + "); the daily run goes ahead\n");
}

} // namespace core
