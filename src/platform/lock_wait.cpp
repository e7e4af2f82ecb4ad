// Lock waits as passes of the event loop between non-blocking attempts.
#include "platform/lock_wait.h"

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/process_state.h"
#include "platform/signals.h"

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {
ProcessState<std::function<bool()>> stop_state { ResetStage::records };
} // namespace

void set_lock_wait_stop(std::function<bool()> stop)
{
    *stop_state = std::move(stop);
}

bool lock_wait_stopped()
{
    const SignalFlags& flags = signal_flags();
    if (flags.hang_up != 0 || flags.interrupt != 0)
        return true;
    return *stop_state && (*stop_state)();
}

LockWaitResult wait_for_lock(const std::function<LockAttempt()>& attempt, const LockWaitPace& pace)
{
    const std::int64_t deadline = clock().monotonic_us() + std::max<std::int64_t>(pace.bound_us, 0);
    const std::int64_t retry_us = std::max<std::int64_t>(pace.retry_us, 1);
    for (;;) {
        const LockAttempt tried = attempt();
        switch (tried.state) {
        case LockAttempt::State::taken:
            return { LockWaitOutcome::acquired, 0, 0 };
        case LockAttempt::State::failed:
            return { LockWaitOutcome::failed, 0, tried.error };
        case LockAttempt::State::held:
            break;
        }
        if (lock_wait_stopped())
            return { LockWaitOutcome::ended, tried.holder_pid, 0 };
        const std::int64_t now = clock().monotonic_us();
        if (now >= deadline)
            return { LockWaitOutcome::timed_out, tried.holder_pid, 0 };
        // A timer of the loop, not a spin: the loop sleeps until the next attempt unless the
        // line, a tick or a signal needs it first, and a signal that ends the session ends the
        // pause at once.
        event_loop().service_until(std::min(deadline, now + retry_us), lock_wait_stopped);
    }
}

LockWaitResult wait_for_record_lock(
    int fd, long long offset, long long length, RecordLockKind kind, const LockWaitPace& pace)
{
    return wait_for_lock(
        [&]() -> LockAttempt {
            if (try_record_lock_range(fd, offset, length, kind))
                return { LockAttempt::State::taken, 0, 0 };
            const int error = errno;
            if (error != EAGAIN && error != EACCES && error != EINTR)
                return { LockAttempt::State::failed, 0, error };
            const long holder = record_lock_range_holder(fd, offset, length, kind);
            return { LockAttempt::State::held, holder > 0 ? holder : 0, 0 };
        },
        pace);
}

std::string lock_holder_text(long holder_pid, std::int64_t bound_us)
{
    const std::string who
        = holder_pid > 0 ? "process " + std::to_string(holder_pid) : std::string("another process");
    const std::int64_t seconds = (bound_us + 999'999) / 1'000'000;
    return "held by " + who + " for more than " + std::to_string(seconds) + " s";
}

} // namespace platform
