// The keys a terminal types, with the pause that tells a lone ESC from the start of a sequence:
// bytes go through the key decoder as they come, and before every wait of the event loop a
// sequence left pending past the pause is taken for what it is so far. The sysop's terminal
// of a local session and the monitor's both read their keys through it.
#pragma once

#include "platform/key_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class TypedKeys {
public:
    // How long a terminal stays quiet after ESC before the ESC is a key of its own.
    static constexpr std::int64_t ESCAPE_PAUSE_US = 50'000;

    // Every key the bytes complete is appended to `keys`.
    void feed(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint16_t>& keys);
    // Called before each wait. A wake-up asked of the event loop holds for one wait only, so a
    // sequence still within its pause asks again on every pass: one that something else woke
    // early never leaves a lone ESC waiting for the next byte of any kind.
    void before_wait(std::vector<std::uint16_t>& keys);

private:
    KeyDecoder decoder_;
    std::int64_t pending_since_us_ = 0;
};

} // namespace platform
