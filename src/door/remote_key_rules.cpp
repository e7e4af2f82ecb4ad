// The remote key rule: the extended-key prefix and the byte that completes a telnet Enter.
#include "door/remote_key_rules.h"

namespace door {

namespace {
constexpr std::uint8_t EXTENDED_KEY_PREFIX = 0;
constexpr std::uint8_t KEEP_PREFIX_BYTE = 14;
constexpr std::uint8_t CARRIAGE_RETURN = 13;
constexpr std::uint8_t LINE_FEED = 10;
constexpr std::uint16_t EXTENDED_KEY_RESULT = 13;
} // namespace

std::uint16_t remote_key_for_byte(RemoteKeyState& state, std::uint8_t byte)
{
    const bool after_carriage_return = state.carriage_return_taken;
    state.carriage_return_taken = false;
    if (state.extended_key_prefix) {
        if (byte == KEEP_PREFIX_BYTE)
            return 0;
        // The second byte is a scan code, even when it has the value of a CR.
        state.extended_key_prefix = false;
        return EXTENDED_KEY_RESULT;
    }
    if (after_carriage_return && (byte == EXTENDED_KEY_PREFIX || byte == LINE_FEED))
        return 0;
    if (byte == EXTENDED_KEY_PREFIX) {
        state.extended_key_prefix = true;
        return 0;
    }
    state.carriage_return_taken = byte == CARRIAGE_RETURN;
    return byte;
}

} // namespace door
