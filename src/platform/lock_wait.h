// The one way the program waits for a lock that another process holds: an attempt that never
// blocks, repeated on a timer of the event loop until the lock is taken, a bound has passed or
// the session has ended. The loop serves the line, the ticks and the signals between attempts,
// so a hang-up, SIGTERM or the time limit act during a lock wait exactly as during play, and an
// idle pause between attempts costs nothing (the loop sleeps in poll until the next one).
// Every wait of the door goes through here: the data files' lock, the node lock and its bytes,
// and the daily run's wait for a playing session.
#pragma once

#include "platform/file_lock.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// What one attempt found.
struct LockAttempt {
    enum class State : std::uint8_t {
        taken, // the lock is this process's now
        held, // another process holds it: try again later
        failed, // the lock cannot be had at all (errno in `error`)
    };
    State state = State::failed;
    long holder_pid = 0; // the process in the way when held; 0 when the system cannot say
    int error = 0;
};

enum class LockWaitOutcome : std::uint8_t {
    acquired,
    timed_out, // still held when the bound had passed
    ended, // the session ended (a hang-up, a signal, the time limit) before the lock came
    failed,
};

struct LockWaitResult {
    LockWaitOutcome outcome = LockWaitOutcome::failed;
    long holder_pid = 0; // who held the lock when the wait gave up
    int error = 0; // why it failed
    bool acquired() const { return outcome == LockWaitOutcome::acquired; }
};

// How long a wait may last and how often the lock is tried in it, in the clock's (scaled)
// microseconds.
struct LockWaitPace {
    std::int64_t bound_us = 0;
    std::int64_t retry_us = 100'000;
};

// Tries at once, and again every retry_us until the bound. A session that has already ended
// gets the one attempt and no wait: a BBS kills a door seconds after a hang-up.
LockWaitResult wait_for_lock(const std::function<LockAttempt()>& attempt, const LockWaitPace& pace);

// A record lock on `length` bytes from `offset` of the open file, waited for as above.
LockWaitResult wait_for_record_lock(
    int fd, long long offset, long long length, RecordLockKind kind, const LockWaitPace& pace);

// What ends every lock wait besides its bound, as the program installs it at start (the door's
// session_ended); a hang-up or a stop signal caught by this process's handlers ends it too.
void set_lock_wait_stop(std::function<bool()> stop);
bool lock_wait_stopped();

// The sysop's words for a lock that stayed held: "held by process 1234 for more than 5 s".
std::string lock_holder_text(long holder_pid, std::int64_t bound_us);

} // namespace platform
