// How the bytes from the caller's line become keys: a NUL opens a two-byte extended key whose
// second byte reads as Enter, and a NUL that telnet put after a CR is no key at all.
#pragma once

#include <cstdint>

namespace door {

// What the rule remembers from one byte to the next.
struct RemoteKeyState {
    // A NUL byte has come from the line and the next byte is the second half of an extended key.
    bool extended_key_prefix = false;
    // The last byte was a CR that arrived with more bytes behind it: a NUL straight after it is
    // the padding a telnet client sends with Enter (CR NUL).
    bool padding_may_follow = false;
};

// The key for one byte taken from the line, or 0 for none. `more_bytes_waiting` says whether
// another byte had already arrived when this one was taken.
//
// A CR NUL pair arrives together, in one read, so only a NUL that was already waiting when its
// CR was taken is padding. A NUL that comes later, on its own, still opens an extended key: a
// terminal that sends the PC's NUL-prefixed keys may follow Enter with an arrow key, and that
// key must not turn into the letter of its scan code.
std::uint16_t remote_key_for_byte(RemoteKeyState& state, std::uint8_t byte, bool more_bytes_waiting);

} // namespace door
