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

} // namespace platform
