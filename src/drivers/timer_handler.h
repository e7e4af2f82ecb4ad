// The tick handler: what the PC timer interrupt did for the door. It counts 19-tick seconds
// and 59-second minutes for the status-line clock and the caller's inactivity, checks the
// carrier every 9 ticks, and stops the alarm tone after 4 ticks. The event loop calls it once
// for every 1/18.2 s that has passed; the signals stand in for Ctrl-Break and the hang-up.
#pragma once

#include "drivers/inactivity_count.h"
#include "platform/process_state.h"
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
    bool inactivity_stopped = false; // from the closing message on: no idle second is counted
    bool tone_on = false;
    std::uint16_t tone_ticks = 4;
    bool speaker_on = false; // the speaker's gate and data bits: the tone sounds
};

TimerState& timer_state();

inline constexpr std::uint16_t TICKS_PER_COUNTED_SECOND = 19;
inline constexpr std::uint8_t SECONDS_PER_COUNTED_MINUTE = 59;
inline constexpr std::uint16_t TICKS_BETWEEN_CARRIER_CHECKS = 9;
inline constexpr std::uint16_t CARRIER_FAILURES_ALLOWED = 9;
inline constexpr std::uint16_t TONE_TICKS = 4;

// One tick of the timer.
void TIMER_TICK();
// How many ticks may pass before one that the loop must not sleep through: the one that raises
// the minute flag, the idle minute that rings a warning or times the caller out, the next
// carrier check of a port whose carrier loss nothing else reports. The
// loop runs the ticks it slept through in order when it wakes, before it hands on the byte or
// key that woke it (which restarts the inactivity count after them), so the counts stay exact.
std::int64_t ticks_until_needed();
// Acts on the signals that woke the loop: SIGHUP is carrier loss; SIGINT, SIGTERM and SIGQUIT
// are the PC's Ctrl-Break, which only ends the session.
void HANDLE_SIGNALS();

// The limits every play session runs with: a warning after 2 idle minutes, the end after 6.
inline constexpr std::uint8_t INACTIVITY_WARNING_MINUTES = 2;
inline constexpr std::uint8_t INACTIVITY_TIMEOUT_MINUTES = 6;
void SET_KEYBOARD_TIMEOUT(std::uint8_t warning_minutes, std::uint8_t timeout_minutes);
// From now on no idle second counts, so no warning bell or time-out comes; a byte received
// does not start the count again. For the door's close, once the caller has heard the last word.
void STOP_INACTIVITY_COUNT();
void SUSPEND_TIMER();
void RESUME_TIMER();
// The tone locally (with the display on and the speaker not silenced) and a BEL to the caller
// (remote, while the driver is not sending).
void ALARM_BEEP();
void SPEAKER_OFF();

// The sysop's silencing of the local speaker.
inline platform::ProcessState<bool> speaker_silenced_state { platform::ResetStage::session, false };
inline constinit bool& speaker_silenced = speaker_silenced_state.get();

// Installs the tick and signal handlers in the event loop; removes them.
void install_timer_handlers();
void remove_timer_handlers();

} // namespace drivers
