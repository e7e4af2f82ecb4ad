// The tick handler and the alarm beep.
#include "drivers/timer_handler.h"

#include "door/door_info.h"
#include "drivers/local_console.h"
#include "drivers/serial_driver.h"
#include "platform/event_loop.h"
#include "platform/signals.h"

namespace drivers {

namespace {

bool carrier_present()
{
    // A stream line reports its peer's departure at once; this check is the backstop that a
    // real serial port's carrier-detect line needs.
    return !line_peer_gone();
}

void declare_carrier_lost()
{
    auto& info = door::door_info;
    info.carrier_lost = true;
    info.exit_reason = door::EXIT_CARRIER_LOST;
    info.session_ended = true;
}

void count_second()
{
    auto& timer = timer_state();
    if (++timer.status_seconds >= SECONDS_PER_COUNTED_MINUTE) {
        timer.status_seconds = 0;
        timer.minute_flag = true;
    }
    if (++timer.idle_seconds >= SECONDS_PER_COUNTED_MINUTE) {
        timer.idle_seconds = 0;
        ++timer.idle_minutes;
        if (timer.idle_minutes >= timer.warning_minutes) {
            if (timer.idle_minutes == timer.timeout_minutes) {
                timer.keyboard_timed_out = true;
                door::door_info.exit_reason = door::EXIT_KEYBOARD_TIMEOUT;
                ALARM_BEEP();
                door::door_info.session_ended = true;
            } else {
                ALARM_BEEP();
            }
        }
    }
}

} // namespace

TimerState& timer_state()
{
    static TimerState state;
    return state;
}

void TIMER_TICK()
{
    auto& timer = timer_state();
    if (timer.timer_suspended)
        return;
    if (!door::door_info.carrier_lost) {
        ++timer.tick_count;
        bool carrier_check_failed = false;
        if (!door::door_info.local_mode && --timer.carrier_countdown == 0) {
            timer.carrier_countdown = TICKS_BETWEEN_CARRIER_CHECKS;
            if (!carrier_present() && ++timer.carrier_failures > CARRIER_FAILURES_ALLOWED) {
                declare_carrier_lost();
                carrier_check_failed = true;
            }
        }
        if (!carrier_check_failed && timer.tick_count > TICKS_PER_COUNTED_SECOND - 1) {
            timer.tick_count = 0;
            count_second();
        }
    }
    if (timer.tone_on && --timer.tone_ticks == 0) {
        timer.tone_ticks = TONE_TICKS;
        timer.tone_on = false;
        SPEAKER_OFF();
    }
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
        flags.interrupt = 0;
        door::door_info.session_ended = true;
    }
}

void RESTART_INACTIVITY_COUNT()
{
    timer_state().idle_seconds = 0;
    timer_state().idle_minutes = 0;
}

void SET_KEYBOARD_TIMEOUT(std::uint8_t warning_minutes, std::uint8_t timeout_minutes)
{
    timer_state().warning_minutes = warning_minutes;
    timer_state().timeout_minutes = timeout_minutes;
    RESTART_INACTIVITY_COUNT();
}

void SUSPEND_TIMER() { timer_state().timer_suspended = true; }
void RESUME_TIMER() { timer_state().timer_suspended = false; }

void ALARM_BEEP()
{
    auto& timer = timer_state();
    if (door::door_info.screen_display && !speaker_silenced) {
        if (!timer.tone_on)
            local_console_bell();
        timer.tone_on = true;
    }
    if (!door::door_info.local_mode && !serial_state().transmitting)
        send_byte_directly(0x07);
}

void SPEAKER_OFF() { }

void install_timer_handlers()
{
    platform::install_signal_handlers();
    platform::event_loop().set_tick_handler(TIMER_TICK);
    platform::event_loop().set_signal_handler(HANDLE_SIGNALS);
    // A signal that came before the handlers were in place still counts.
    HANDLE_SIGNALS();
}

void remove_timer_handlers()
{
    platform::event_loop().set_tick_handler(nullptr);
    SPEAKER_OFF();
}

} // namespace drivers
