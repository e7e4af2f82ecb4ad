// The tick handler, the inactivity count, the alarm beep and the Ctrl-Break stand-ins.
#include "drivers/timer_handler.h"

#include "drivers/driver_settings.h"
#include "drivers/line_status.h"
#include "drivers/local_console.h"
#include "platform/control_characters.h"
#include "platform/event_loop.h"
#include "platform/process_state.h"
#include "platform/signals.h"

#include <algorithm>

namespace drivers {

namespace {

using platform::BEL;

void declare_carrier_lost()
{
    auto& info = driver_settings();
    info.carrier_lost = true;
    info.exit_reason = EXIT_CARRIER_LOST;
    info.session_ended = true;
}

void count_idle_minute()
{
    auto& timer = timer_state();
    ++timer.idle_minutes;
    if (timer.idle_minutes < timer.warning_minutes)
        return;
    if (timer.idle_minutes == timer.timeout_minutes) {
        timer.keyboard_timed_out = true;
        driver_settings().exit_reason = EXIT_KEYBOARD_TIMEOUT;
        ALARM_BEEP();
        driver_settings().session_ended = true;
    } else {
        ALARM_BEEP();
    }
}

void count_second()
{
    auto& timer = timer_state();
    if (++timer.status_seconds >= SECONDS_PER_COUNTED_MINUTE) {
        timer.status_seconds = 0;
        timer.minute_flag = true;
    }
    if (!timer.inactivity_stopped && ++timer.idle_seconds >= SECONDS_PER_COUNTED_MINUTE) {
        timer.idle_seconds = 0;
        count_idle_minute();
    }
}

// The carrier check; true when it ended the door. On a stream the carrier only goes with the
// peer, which ends the session at once; the count is for a serial port's carrier-detect line,
// which may flicker.
bool check_carrier()
{
    auto& timer = timer_state();
    if (--timer.carrier_countdown != 0)
        return false;
    timer.carrier_countdown = TICKS_BETWEEN_CARRIER_CHECKS;
    if (line_carrier_detected())
        return false;
    // Never reset: ten failed checks end the door however far apart they are.
    if (++timer.carrier_failures <= CARRIER_FAILURES_ALLOWED)
        return false;
    declare_carrier_lost();
    return true;
}

void count_down_tone()
{
    auto& timer = timer_state();
    if (!timer.tone_on || --timer.tone_ticks != 0)
        return;
    timer.tone_ticks = TONE_TICKS;
    timer.tone_on = false;
    SPEAKER_OFF();
}

} // namespace

TimerState& timer_state()
{
    static platform::ProcessState<TimerState>& state
        = platform::lasting_state<TimerState>(platform::ResetStage::records);
    return *state;
}

void TIMER_TICK()
{
    auto& timer = timer_state();
    // Suspended while the sysop's shell runs; the same flag guards against re-entry.
    if (timer.timer_suspended)
        return;
    timer.timer_suspended = true;
    if (!driver_settings().carrier_lost) {
        ++timer.tick_count;
        bool door_ended = !driver_settings().local_mode && check_carrier();
        if (!door_ended && timer.tick_count > TICKS_PER_COUNTED_SECOND - 1) {
            timer.tick_count = 0;
            count_second();
        }
    }
    count_down_tone();
    timer.timer_suspended = false;
}

std::int64_t ticks_until_needed()
{
    // Nothing a suspended timer does needs waking for; the loop bounds the sleep itself.
    constexpr std::int64_t A_LONG_WAY = 1 << 20;
    auto& timer = timer_state();
    if (timer.timer_suspended)
        return A_LONG_WAY;
    // The end of the tone is no moment of its own: the bell went out when it began, and the
    // ticks replayed on waking stop it on time.
    std::int64_t ticks = A_LONG_WAY;
    if (driver_settings().carrier_lost)
        return ticks;
    // The tick that counts the n-th second from now.
    const std::int64_t to_next_second
        = timer.tick_count < TICKS_PER_COUNTED_SECOND ? TICKS_PER_COUNTED_SECOND - timer.tick_count : 1;
    auto tick_of_second = [&](int seconds_from_now) {
        return to_next_second + std::int64_t { std::max(seconds_from_now, 1) - 1 } * TICKS_PER_COUNTED_SECOND;
    };
    // The minute flag, which the next key poll shows on the status line.
    ticks = std::min(ticks, tick_of_second(SECONDS_PER_COUNTED_MINUTE - timer.status_seconds));
    // The next idle minute, once it brings a warning bell or the time-out; the minutes before
    // the warning only count.
    if (!timer.inactivity_stopped && timer.idle_minutes + 1 >= timer.warning_minutes)
        ticks = std::min(ticks, tick_of_second(SECONDS_PER_COUNTED_MINUTE - timer.idle_seconds));
    // A carrier-detect wire whose loss nothing reports is read when the check falls due; a
    // stream's end and a tty's hang-up wake the loop as they happen.
    if (!driver_settings().local_mode && line_carrier_needs_reading())
        ticks = std::min<std::int64_t>(ticks, timer.carrier_countdown);
    return std::max<std::int64_t>(ticks, 1);
}

void HANDLE_SIGNALS()
{
    auto& flags = platform::signal_flags();
    if (flags.hang_up) {
        flags.hang_up = 0;
        mark_line_peer_gone();
        declare_carrier_lost();
    }
    if (flags.interrupt) {
        // The Ctrl-Break handler only ended the session.
        flags.interrupt = 0;
        driver_settings().session_ended = true;
    }
}

void RESTART_INACTIVITY_COUNT()
{
    timer_state().idle_seconds = 0;
    timer_state().idle_minutes = 0;
}

void STOP_INACTIVITY_COUNT()
{
    timer_state().inactivity_stopped = true;
}

void SET_KEYBOARD_TIMEOUT(std::uint8_t warning_minutes, std::uint8_t timeout_minutes)
{
    timer_state().warning_minutes = warning_minutes;
    timer_state().timeout_minutes = timeout_minutes;
    RESTART_INACTIVITY_COUNT();
}

void SUSPEND_TIMER()
{
    timer_state().timer_suspended = true;
}
void RESUME_TIMER()
{
    timer_state().timer_suspended = false;
}

void ALARM_BEEP()
{
    auto& timer = timer_state();
    auto& info = driver_settings();
    if (info.screen_display && !speaker_silenced) {
        timer.tone_on = true;
        if (!timer.speaker_on) {
            timer.speaker_on = true;
            local_console_bell();
        }
    }
    // Straight to the line, past the queue; while the driver is sending, the caller hears
    // nothing (the byte would land in the middle of the output).
    if (!info.local_mode && !line_transmitting())
        send_byte_directly(BEL);
}

void SPEAKER_OFF()
{
    timer_state().speaker_on = false;
}

void install_timer_handlers()
{
    platform::install_signal_handlers();
    platform::event_loop().set_tick_handler(TIMER_TICK, ticks_until_needed);
    platform::event_loop().set_signal_handler(HANDLE_SIGNALS);
    // A signal that came before the handlers were in place still counts.
    HANDLE_SIGNALS();
}

void remove_timer_handlers()
{
    // The signals keep their flag-setting handlers until the process ends: it ends right after
    // the line is closed, and a hang-up or termination then must not cut the exit short.
    platform::event_loop().set_tick_handler(nullptr);
    platform::event_loop().set_signal_handler(nullptr);
    SPEAKER_OFF();
}

} // namespace drivers
