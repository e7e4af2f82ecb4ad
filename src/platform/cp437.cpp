// The run-time side of code page 437: CP437 text as UTF-8 for a terminal.
#include "platform/cp437.h"

namespace platform {

void append_utf8(std::string& text, char32_t code_point)
{
    char encoded[4] {};
    const int length = encode_utf8(code_point, encoded);
    text.append(encoded, static_cast<std::size_t>(length));
}

std::string cp437_to_utf8(std::string_view cp437_bytes)
{
    std::string text;
    text.reserve(cp437_bytes.size());
    for (const char byte : cp437_bytes)
        append_utf8(text, cp437_display_code_point(static_cast<std::uint8_t>(byte)));
    return text;
}

std::string terminal_safe_text(std::string_view text)
{
    std::string shown;
    Utf8Decoder decoder;
    for (const char byte : text) {
        // A sequence cut short by this byte: its start is shown as one mark.
        if (decoder.in_sequence() && (static_cast<std::uint8_t>(byte) & 0xC0) != 0x80)
            shown += '?';
        const std::optional<char32_t> code_point = decoder.feed(static_cast<std::uint8_t>(byte));
        if (!code_point)
            continue;
        const bool control = *code_point < 0x20 || (*code_point >= 0x7F && *code_point <= 0x9F);
        if (control || *code_point == UNICODE_REPLACEMENT_CHARACTER)
            shown += '?';
        else
            append_utf8(shown, *code_point);
    }
    if (decoder.in_sequence())
        shown += '?';
    return shown;
}

} // namespace platform
