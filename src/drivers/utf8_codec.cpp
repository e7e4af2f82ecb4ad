// Code page 437 to UTF-8 and back for a line that carries UTF-8.
#include "drivers/utf8_codec.h"
#include "platform/ansi_sequences.h"
#include "platform/control_characters.h"

#include <cstdint>

namespace drivers {

namespace {

constexpr std::string_view ERASE_DISPLAY = platform::ansi::ERASE_DISPLAY;
constexpr char ESCAPE = static_cast<char>(platform::ESC);
constexpr int FIRST_UPPER_HALF_BYTE = 0x80;

} // namespace

void Utf8Codec::encode(std::string_view cp437_bytes, std::string& out)
{
    for (const char character : cp437_bytes) {
        const auto byte = static_cast<std::uint8_t>(character);
        if (byte < FIRST_UPPER_HALF_BYTE)
            out += character;
        else
            platform::append_utf8(out, platform::CP437_TO_UNICODE[byte]);

        // Only an ESC can start the sequence again, so a mismatch falls back to it or to nothing.
        if (character == ERASE_DISPLAY[clear_screen_matched_])
            ++clear_screen_matched_;
        else
            clear_screen_matched_ = character == ESCAPE ? 1 : 0;
        if (clear_screen_matched_ == ERASE_DISPLAY.size()) {
            out += platform::ansi::CURSOR_HOME;
            clear_screen_matched_ = 0;
        }
    }
}

void Utf8Codec::decode(std::string_view utf8_bytes, std::string& out)
{
    for (const char character : utf8_bytes) {
        const std::optional<char32_t> code_point = decoder_.feed(static_cast<std::uint8_t>(character));
        if (!code_point)
            continue;
        if (*code_point < static_cast<char32_t>(FIRST_UPPER_HALF_BYTE)) {
            out += static_cast<char>(*code_point);
            continue;
        }
        // The upper half only: the reverse table also maps the control pictures to 1 to 31 and
        // the house to 127, which are for screen art, not for keys.
        const int byte = platform::cp437_from_unicode(*code_point);
        if (byte >= FIRST_UPPER_HALF_BYTE)
            out += static_cast<char>(static_cast<std::uint8_t>(byte));
    }
}

} // namespace drivers
