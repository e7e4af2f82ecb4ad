// Waiting for the session that holds the node lock.
#include "core/event_wait.h"

#include "core/node_lock.h"
#include "core/plain_console.h"
#include "door/door_info.h"
#include "door/time_limits.h"

#include <string>

namespace core {

namespace {
// How often the lock is asked about while a session plays.
constexpr int POLL_SECONDS = 10;
} // namespace

void wait_for_playing_session(int minutes)
{
    NodeLockStatus status = node_lock_status();
    if (status.state != NodeLockState::HELD)
        return;
    PLAIN_CONSOLE_WRITE("vpoker: a session is playing (doorbusy.fil held by process "
        + std::to_string(status.holder_pid) + "); waiting up to " + std::to_string(minutes)
        + " minutes for it to end\n");
    for (int waited = 0; waited < minutes * 60 && status.state == NodeLockState::HELD;
         waited += POLL_SECONDS) {
        door::WAIT_SECONDS(POLL_SECONDS);
        if (door::door_info.session_ended)
            break; // stopped by a signal: the run's own checks take it from here
        status = node_lock_status();
    }
    if (status.state == NodeLockState::HELD)
        PLAIN_CONSOLE_WRITE("vpoker: the session still plays; the daily run goes ahead\n");
}

} // namespace core
