// Keyboard input from both sides.
#include "door/key_input.h"

#include "door/door_info.h"
#include "door/remote_key_rules.h"
#include "door/sysop_console.h"
#include "door/time_limits.h"
#include "drivers/local_console.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

#include <algorithm>

namespace door {

std::uint16_t READ_LOCAL_KEY()
{
    return drivers::POLL_LOCAL_KEYBOARD() == 0 ? 0 : drivers::last_local_key;
}

std::uint16_t READ_REMOTE_KEY()
{
    if (drivers::SERIAL_BYTES_WAITING() == 0)
        return 0;
    const std::uint8_t byte = drivers::SERIAL_READ_BYTE();
    RemoteKeyState state { extended_key_prefix, carriage_return_taken };
    const std::uint16_t key = remote_key_for_byte(state, byte);
    extended_key_prefix = state.extended_key_prefix;
    carriage_return_taken = state.carriage_return_taken;
    return key;
}

std::uint16_t READ_KEY()
{
    CHECK_TIME_LEFT();
    if (drivers::timer_state().minute_flag)
        REFRESH_STATUS_LINE();
    const bool screen_lost_before = caller_screen_lost;
    std::uint16_t local = READ_LOCAL_KEY();
    if (local != 0)
        return local;
    // A sysop's chat or shell has just ended in this poll: what the caller typed while reading
    // its last words waits for the next poll, so that the game draws its screen again first.
    if (caller_screen_lost && !screen_lost_before)
        return 0;
    return READ_REMOTE_KEY();
}

std::uint16_t WAIT_KEY()
{
    for (;;) {
        std::uint16_t key = READ_KEY();
        if (door_info.session_ended)
            return 1;
        if (key != 0)
            return key;
        AWAIT_INPUT();
    }
}

std::uint16_t KEY_MATCHES(std::uint16_t key)
{
    return READ_KEY() == key ? 1 : 0;
}

void AWAIT_INPUT()
{
    if (drivers::SERIAL_BYTES_WAITING() != 0 || drivers::local_key_waiting() || door_info.session_ended)
        return;
    // Nothing the door shows changes before the next byte or key, the next tick the timer needs
    // (the event loop asks it), or the minute at which the caller's time runs out. A counted
    // minute bounds the wait besides: the timer's minute flag comes that often in any case.
    constexpr std::int64_t COUNTED_MINUTE_US = std::int64_t { drivers::TICKS_PER_COUNTED_SECOND }
        * drivers::SECONDS_PER_COUNTED_MINUTE * platform::TICK_US;
    std::int64_t now = platform::clock().monotonic_us();
    std::int64_t until = std::min(us_until_time_runs_out(), COUNTED_MINUTE_US);
    platform::event_loop().run_once(now + until);
}

} // namespace door
