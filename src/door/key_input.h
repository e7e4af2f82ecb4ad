// Keys from the caller's line and the sysop's keyboard merged into one stream of key codes:
// a character code, or scan code x 256 for a local key without a character. Every key poll
// is also the moment of the door's housekeeping (time left, status line, sysop keys).
#pragma once

#include <cstdint>

#include "drivers/timer_handler.h"
#include "platform/process_state.h"

namespace door {

std::uint16_t READ_KEY();
std::uint16_t WAIT_KEY();
std::uint16_t KEY_MATCHES(std::uint16_t key);
std::uint16_t READ_LOCAL_KEY();
std::uint16_t READ_REMOTE_KEY();
// The inactivity limits live with the timer handler's counters: the one call that writes them.
using drivers::SET_KEYBOARD_TIMEOUT;

// Between two empty polls: waits in the event loop for the next byte, key or tick, so an idle
// door costs no CPU and a key acts the moment it arrives.
void AWAIT_INPUT();

// A NUL byte from the line has come and the next byte is the second half of an extended key.
inline platform::ProcessState<bool> extended_key_prefix_state { platform::ResetStage::records, false };
inline constinit bool& extended_key_prefix = extended_key_prefix_state.get();
// The last byte taken from the line was a CR: the NUL or LF of a telnet Enter may follow it.
inline platform::ProcessState<bool> carriage_return_taken_state { platform::ResetStage::records, false };
inline constinit bool& carriage_return_taken = carriage_return_taken_state.get();

} // namespace door
