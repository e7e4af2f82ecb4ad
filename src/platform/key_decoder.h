// Turns the bytes a terminal sends for its keys into PC key codes: a character code (CP437),
// or scan code x 256 for a key without a character (F3 = 15616, up arrow = 18432).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cp437.h"

namespace platform {

class KeyDecoder {
public:
    // Feeds one byte; every key it completes is appended to `keys`.
    void feed(std::uint8_t byte, std::vector<std::uint16_t>& keys);
    // No byte came for a while: a sequence left incomplete (a lone ESC) is given as its keys.
    void flush_pending(std::vector<std::uint16_t>& keys);
    bool has_pending() const { return !pending_.empty(); }

private:
    std::vector<std::uint8_t> pending_;
    Utf8Decoder utf8_;
};

} // namespace platform
