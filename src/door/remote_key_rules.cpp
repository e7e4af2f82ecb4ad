// The remote key rule: the extended-key prefix and the padding after a CR.
#include "door/remote_key_rules.h"

namespace door {

namespace {
constexpr std::uint8_t EXTENDED_KEY_PREFIX = 0;
constexpr std::uint8_t KEEP_PREFIX_BYTE = 14;
constexpr std::uint8_t CARRIAGE_RETURN = 13;
constexpr std::uint16_t EXTENDED_KEY_RESULT = 13;
} // namespace

std::uint16_t remote_key_for_byte(RemoteKeyState& state, std::uint8_t byte, bool more_bytes_waiting)
{
    const bool padding_may_follow = state.padding_may_follow;
    state.padding_may_follow = false;
    if (state.extended_key_prefix) {
        if (byte == KEEP_PREFIX_BYTE)
            return 0;
        // The second byte is a scan code, even when it has the value of a CR.
        state.extended_key_prefix = false;
        return EXTENDED_KEY_RESULT;
    }
    if (byte == EXTENDED_KEY_PREFIX) {
        if (!padding_may_follow)
            state.extended_key_prefix = true;
        return 0;
    }
    state.padding_may_follow = byte == CARRIAGE_RETURN && more_bytes_waiting;
    return byte;
}

} // namespace door
