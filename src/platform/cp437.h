// Code page 437, the PC's character set, and the UTF-8 around it: the one table that the
// screen-art converter, the terminal renderer and the key decoder share, the reverse lookup,
// a compile-time converter for art written as UTF-8 literals, and a small UTF-8 decoder.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace cp437_detail {

// The upper half, 0x80 to 0xFF, sixteen to a line; the last one is the no-break space.
inline constexpr char32_t UPPER_HALF[] = U"ÇüéâäàåçêëèïîìÄÅ"
                                         U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
                                         U"áíóúñÑªº¿⌐¬½¼¡«»"
                                         U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                         U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
                                         U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                         U"αßΓπΣσµτΦΘΩδ∞φε∩"
                                         U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(std::size(UPPER_HALF) == 128 + 1);

constexpr std::array<char32_t, 256> make_to_unicode()
{
    std::array<char32_t, 256> table {};
    for (std::size_t byte = 0; byte < 128; ++byte)
        table[byte] = static_cast<char32_t>(byte);
    for (std::size_t byte = 128; byte < 256; ++byte)
        table[byte] = UPPER_HALF[byte - 128];
    return table;
}

} // namespace cp437_detail

// What each byte means as text: 0x00 to 0x7F are ASCII (controls included, so ESC, CR and LF
// keep their meaning), 0x80 to 0xFF the PC's accented letters, box drawing and symbols.
inline constexpr std::array<char32_t, 256> CP437_TO_UNICODE = cp437_detail::make_to_unicode();

// What the PC's screen shows for the bytes 0 to 31 when they are written as characters rather
// than obeyed as controls. Byte 0 shows as a blank.
inline constexpr std::array<char32_t, 32> CP437_CONTROL_GLYPHS = {
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
};
inline constexpr char32_t CP437_DELETE_GLYPH = U'⌂';

// The character a screen cell holding `byte` shows.
constexpr char32_t cp437_display_code_point(std::uint8_t byte)
{
    if (byte < CP437_CONTROL_GLYPHS.size())
        return CP437_CONTROL_GLYPHS[byte];
    if (byte == 0x7F)
        return CP437_DELETE_GLYPH;
    return CP437_TO_UNICODE[byte];
}

namespace cp437_detail {

struct ReverseEntry {
    char32_t code_point = 0;
    std::uint8_t byte = 0;
};

// Everything above ASCII that has a byte: the upper half, the control glyphs and the house.
// Sorted once at compile time so that a lookup is a binary search; long screen literals stay
// well inside the compilers' constant-evaluation budgets.
constexpr std::array<ReverseEntry, 128 + 31 + 1> make_reverse_table()
{
    std::array<ReverseEntry, 128 + 31 + 1> table {};
    std::size_t count = 0;
    for (int byte = 128; byte < 256; ++byte)
        table[count++]
            = { CP437_TO_UNICODE[static_cast<std::size_t>(byte)], static_cast<std::uint8_t>(byte) };
    for (int byte = 1; byte < 32; ++byte)
        table[count++]
            = { CP437_CONTROL_GLYPHS[static_cast<std::size_t>(byte)], static_cast<std::uint8_t>(byte) };
    table[count++] = { CP437_DELETE_GLYPH, 0x7F };
    std::sort(table.begin(), table.end(), [](const ReverseEntry& left, const ReverseEntry& right) {
        return left.code_point < right.code_point;
    });
    return table;
}

inline constexpr auto REVERSE_TABLE = make_reverse_table();

} // namespace cp437_detail

// The byte for a code point, or -1 when code page 437 has none. ASCII maps to itself; the
// control glyphs (☺ ... ▼) map to 1 to 31 and ⌂ to 127, so art may draw them.
constexpr int cp437_from_unicode(char32_t code_point)
{
    if (code_point < 0x80)
        return static_cast<int>(code_point);
    const auto& table = cp437_detail::REVERSE_TABLE;
    const auto* found = std::lower_bound(table.begin(), table.end(), code_point,
        [](const cp437_detail::ReverseEntry& entry, char32_t wanted) { return entry.code_point < wanted; });
    if (found == table.end() || found->code_point != code_point)
        return -1;
    return found->byte;
}

inline constexpr char32_t UNICODE_REPLACEMENT_CHARACTER = 0xFFFD;

// Writes the UTF-8 form of `code_point` to `out` and returns its length (1 to 4). Surrogates
// and values past U+10FFFF are written as U+FFFD.
constexpr int encode_utf8(char32_t code_point, char (&out)[4])
{
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
        code_point = UNICODE_REPLACEMENT_CHARACTER;
    const auto byte = [](char32_t value) { return static_cast<char>(static_cast<std::uint8_t>(value)); };
    if (code_point < 0x80) {
        out[0] = byte(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = byte(0xC0 | (code_point >> 6));
        out[1] = byte(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = byte(0xE0 | (code_point >> 12));
        out[1] = byte(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = byte(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (code_point >> 18));
    out[1] = byte(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = byte(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = byte(0x80 | (code_point & 0x3F));
    return 4;
}

void append_utf8(std::string& text, char32_t code_point);

// CP437 bytes as the UTF-8 a terminal shows them: every byte is a character, the control
// bytes as their glyphs, byte 0 as a blank.
std::string cp437_to_utf8(std::string_view cp437_bytes);

// Decodes UTF-8 one byte at a time, for input that arrives in pieces.
//
// Only well-formed UTF-8 decodes: overlong forms, surrogates and values past U+10FFFF are
// refused at the first byte that shows them. A byte that can neither start nor continue a
// character (a stray continuation byte, C0, C1, F5 to FF, or a continuation byte outside the
// range the sequence allows) gives U+FFFD. A sequence cut short by a byte that is not a
// continuation byte is dropped without a replacement, and that byte is decoded afresh, so a
// key typed after a broken sequence is never lost.
class Utf8Decoder {
public:
    // The character that `byte` completes, U+FFFD for a refused byte, or nothing while a
    // sequence is still open.
    constexpr std::optional<char32_t> feed(std::uint8_t byte)
    {
        if (continuation_bytes_needed_ > 0) {
            if ((byte & 0xC0) == 0x80) {
                if (byte < next_lowest_ || byte > next_highest_) {
                    reset();
                    return UNICODE_REPLACEMENT_CHARACTER;
                }
                code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
                next_lowest_ = 0x80;
                next_highest_ = 0xBF;
                if (--continuation_bytes_needed_ > 0)
                    return std::nullopt;
                return code_point_;
            }
            reset();
        }
        return start(byte);
    }

    // True while a multi-byte sequence has begun and not yet ended.
    constexpr bool in_sequence() const { return continuation_bytes_needed_ > 0; }

    constexpr void reset()
    {
        code_point_ = 0;
        continuation_bytes_needed_ = 0;
        next_lowest_ = 0x80;
        next_highest_ = 0xBF;
    }

private:
    constexpr std::optional<char32_t> start(std::uint8_t byte)
    {
        if (byte < 0x80)
            return byte;
        // The second byte's range after E0, ED, F0 and F4 is what keeps out overlong forms,
        // surrogates and values past U+10FFFF.
        if (byte >= 0xC2 && byte <= 0xDF) {
            begin(byte & 0x1Fu, 1, 0x80, 0xBF);
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            begin(byte & 0x0Fu, 2, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF);
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            begin(byte & 0x07u, 3, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF);
        } else {
            return UNICODE_REPLACEMENT_CHARACTER;
        }
        return std::nullopt;
    }

    constexpr void begin(
        char32_t lead_bits, int continuation_bytes, std::uint8_t lowest, std::uint8_t highest)
    {
        code_point_ = lead_bits;
        continuation_bytes_needed_ = continuation_bytes;
        next_lowest_ = lowest;
        next_highest_ = highest;
    }

    char32_t code_point_ = 0;
    int continuation_bytes_needed_ = 0;
    std::uint8_t next_lowest_ = 0x80;
    std::uint8_t next_highest_ = 0xBF;
};

// A text from another process (UTF-8, or what claims to be) as it may reach a terminal: every
// control character, C0, DEL and C1 alike (a lone 0x9B is a CSI to a terminal that takes 8-bit
// controls), and every malformed byte shown as '?'; the other characters as they are.
std::string terminal_safe_text(std::string_view text);

namespace cp437_detail {

// The bytes of a string literal, as a template argument.
template<std::size_t Size> struct Utf8Literal {
    char bytes[Size] {};
    consteval Utf8Literal(const char (&text)[Size]) { std::copy_n(text, Size, bytes); }
};

// Deliberately not constexpr: a literal that reaches this call cannot be converted at compile
// time, so the compiler stops there and names this function in its message.
inline void literal_has_a_character_outside_cp437_or_malformed_utf8() { }

// Converts the literal's UTF-8 (its closing zero left out) to CP437, writing to `out` unless it
// is null, and returns the number of bytes.
template<std::size_t Size> consteval std::size_t convert_literal(const Utf8Literal<Size>& text, char* out)
{
    Utf8Decoder decoder;
    std::size_t length = 0;
    for (std::size_t index = 0; index + 1 < Size; ++index) {
        const auto byte = static_cast<std::uint8_t>(text.bytes[index]);
        if (decoder.in_sequence() && (byte & 0xC0) != 0x80)
            literal_has_a_character_outside_cp437_or_malformed_utf8();
        const std::optional<char32_t> code_point = decoder.feed(byte);
        if (!code_point)
            continue;
        const int cp437_byte = cp437_from_unicode(*code_point);
        if (cp437_byte < 0)
            literal_has_a_character_outside_cp437_or_malformed_utf8();
        if (out != nullptr)
            out[length] = static_cast<char>(static_cast<std::uint8_t>(cp437_byte));
        ++length;
    }
    if (decoder.in_sequence())
        literal_has_a_character_outside_cp437_or_malformed_utf8();
    return length;
}

} // namespace cp437_detail

// A CP437 text made at compile time, with its closing zero.
template<std::size_t Length> class Cp437Text {
public:
    template<std::size_t Size> consteval explicit Cp437Text(const cp437_detail::Utf8Literal<Size>& text)
    {
        cp437_detail::convert_literal(text, bytes_.data());
    }

    constexpr const char* c_str() const { return bytes_.data(); }
    constexpr std::string_view view() const { return { bytes_.data(), Length }; }
    static constexpr std::size_t size() { return Length; }

private:
    std::array<char, Length + 1> bytes_ {};
};

namespace literals {

// "╔══╗"_cp437: screen art written as UTF-8, stored as CP437. A literal holding a character
// that code page 437 lacks, or malformed UTF-8, does not compile.
template<cp437_detail::Utf8Literal text> consteval auto operator""_cp437()
{
    return Cp437Text<cp437_detail::convert_literal(text, nullptr)>(text);
}

} // namespace literals

} // namespace platform
