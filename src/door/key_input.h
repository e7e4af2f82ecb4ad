// Keys from the caller's line and the sysop's keyboard merged into one stream of key codes:
// a character code, or scan code x 256 for a local key without a character. Every key poll
// is also the moment of the door's housekeeping (time left, status line, sysop keys).
#pragma once

#include <cstdint>

#include "drivers/timer_handler.h"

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
inline bool extended_key_prefix = false;
// The last byte taken from the line was a CR: the NUL or LF of a telnet Enter may follow it.
inline bool carriage_return_taken = false;

// Forgets a half-read key: no extended key open, no CR that padding may follow.
void reset_key_input();

} // namespace door
