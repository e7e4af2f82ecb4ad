// Making the check's texts safe to show.
#include "core/check_text.h"

#include "platform/cp437.h"

#include <cstdint>

namespace core {

namespace {

constexpr bool control_character(char32_t code_point)
{
    return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

} // namespace

std::string shown_from_file(std::string_view cp437)
{
    std::string shown;
    for (char character : cp437) {
        const auto byte = static_cast<std::uint8_t>(character);
        platform::append_utf8(shown, byte < 0x20 ? U'?' : platform::cp437_display_code_point(byte));
    }
    return shown;
}

std::string terminal_safe(std::string_view line)
{
    std::string safe;
    platform::Utf8Decoder decoder;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(line[i]);
        // A sequence cut short is dropped by the decoder, and the byte that cut it taken afresh.
        if (decoder.in_sequence() && (byte & 0xC0) != 0x80)
            safe += '?';
        const std::optional<char32_t> decoded = decoder.feed(byte);
        if (!decoded)
            continue;
        if (*decoded == platform::UNICODE_REPLACEMENT_CHARACTER || control_character(*decoded))
            safe += '?';
        else
            platform::append_utf8(safe, *decoded);
    }
    if (decoder.in_sequence())
        safe += '?';
    return safe;
}

} // namespace core
