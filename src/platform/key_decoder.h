// Turns the bytes a terminal sends for its keys into PC key codes: a character code (CP437),
// or scan code x 256 for a key without a character (F3 = 15616, up arrow = 18432).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace platform {

// Typed text arrives as UTF-8 and becomes CP437 character codes; a character the code page
// lacks is dropped. DEL is Backspace (8). An escape sequence from xterm, the Linux console,
// a VT100/VT220, rxvt or tmux/screen becomes the PC key it stands for; a well-formed
// sequence for a key the PC lacks is swallowed whole. ESC followed by a letter is Alt and
// that letter. ESC alone cannot be told from the start of a sequence until the terminal goes
// quiet: the caller of flush_pending decides when that is.
class KeyDecoder {
public:
    // Feeds one byte; every key it completes is appended to `keys`.
    void feed(std::uint8_t byte, std::vector<std::uint16_t>& keys);
    // No byte came for a while: a sequence left incomplete is taken for what it is so far (a
    // lone ESC is the Escape key, ESC O is Alt-O); a control sequence cut short is dropped.
    void flush_pending(std::vector<std::uint16_t>& keys);
    bool has_pending() const { return pending_length_ != 0; }

    // Long enough for any key a terminal sends with its modifiers (ESC [ 2 7 ; 5 ; 1 3 ~);
    // a longer sequence keeps its first bytes and its latest one, enough to see where it ends.
    static constexpr std::size_t MAX_SEQUENCE_LENGTH = 16;

private:
    void feed_character(std::uint8_t byte, std::vector<std::uint16_t>& keys);
    void append_pending(std::uint8_t byte);
    std::string_view pending() const { return { pending_.data(), pending_length_ }; }

    // The bytes of the sequence begun by ESC, that ESC included.
    std::array<char, MAX_SEQUENCE_LENGTH> pending_ {};
    std::size_t pending_length_ = 0;
    Utf8Decoder utf8_;
};

} // namespace platform
