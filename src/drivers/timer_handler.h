// The tick handler: what the PC timer interrupt did for the door. It counts 19-tick seconds
// and 59-second minutes for the status-line clock and the caller's inactivity, checks the
// carrier every 9 ticks, and stops the alarm tone after 4 ticks.
#pragma once

#include <cstdint>

namespace drivers {

struct TimerState {
    bool timer_suspended = false;
    std::uint16_t tick_count = 0;
    std::uint16_t carrier_countdown = 10;
    std::uint16_t carrier_failures = 0;
    std::uint8_t status_seconds = 0;
    std::uint8_t idle_seconds = 0;
    std::uint8_t idle_minutes = 0;
    std::uint8_t warning_minutes = 2;
    std::uint8_t timeout_minutes = 5;
    bool minute_flag = false;
    bool keyboard_timed_out = false;
    bool tone_on = false;
    std::uint16_t tone_ticks = 4;
};

TimerState& timer_state();

inline constexpr std::uint16_t TICKS_PER_COUNTED_SECOND = 19;
inline constexpr std::uint8_t SECONDS_PER_COUNTED_MINUTE = 59;
inline constexpr std::uint16_t TICKS_BETWEEN_CARRIER_CHECKS = 9;
inline constexpr std::uint16_t CARRIER_FAILURES_ALLOWED = 9;
inline constexpr std::uint16_t TONE_TICKS = 4;

// One tick of the timer.
void TIMER_TICK();
// Acts on the signals that woke the loop: a hang-up is carrier loss, an interrupt is the
// Ctrl-Break of the PC.
void HANDLE_SIGNALS();

void SET_KEYBOARD_TIMEOUT(std::uint8_t warning_minutes, std::uint8_t timeout_minutes);
void RESTART_INACTIVITY_COUNT();
void SUSPEND_TIMER();
void RESUME_TIMER();
void ALARM_BEEP();
void SPEAKER_OFF();

// The sysop's silencing of the local speaker.
inline bool speaker_silenced = false;

// Installs the tick and signal handlers in the event loop; removes them.
void install_timer_handlers();
void remove_timer_handlers();

} // namespace drivers
