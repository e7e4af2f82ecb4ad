// The key decoder.
#include "platform/key_decoder.h"

namespace platform {

namespace {
constexpr std::uint8_t ESCAPE = 0x1B;
constexpr std::uint8_t DELETE = 0x7F;
constexpr std::uint16_t BACKSPACE = 8;
} // namespace

void KeyDecoder::feed(std::uint8_t byte, std::vector<std::uint16_t>& keys)
{
    if (!pending_.empty() || byte == ESCAPE) {
        pending_.push_back(byte);
        if (pending_.size() > 1)
            flush_pending(keys);
        return;
    }
    if (byte == DELETE) {
        keys.push_back(BACKSPACE);
        return;
    }
    std::optional<char32_t> code_point = utf8_.feed(byte);
    if (!code_point)
        return;
    int cp437 = cp437_from_unicode(*code_point);
    if (cp437 > 0)
        keys.push_back(static_cast<std::uint16_t>(cp437));
}

void KeyDecoder::flush_pending(std::vector<std::uint16_t>& keys)
{
    for (std::uint8_t byte : pending_)
        keys.push_back(byte);
    pending_.clear();
}

} // namespace platform
