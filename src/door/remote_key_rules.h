// How the bytes from the caller's line become keys: a NUL opens a two-byte extended key whose
// second byte reads as Enter, and the NUL or LF that a telnet client sends after the CR of
// Enter is part of that Enter and no key at all.
#pragma once

#include <cstdint>

namespace door {

// What the rule remembers from one byte to the next.
struct RemoteKeyState {
    // A NUL byte has come from the line and the next byte is the second half of an extended key.
    bool extended_key_prefix = false;
    // The last byte taken from the line was a CR given as a key: a NUL or LF straight after it
    // completes the Enter of a telnet client (CR NUL, CR LF).
    bool carriage_return_taken = false;
};

// The key for one byte taken from the line, or 0 for none.
//
// The rule holds whatever the read boundaries: a telnet client's CR and the byte after it may
// come in two segments, and the second must still not count. So a NUL straight after a CR is
// padding even when it comes later, and only a NUL after any other byte opens an extended key.
// A lone LF, not after a CR, is a key of its own.
std::uint16_t remote_key_for_byte(RemoteKeyState& state, std::uint8_t byte);

} // namespace door
