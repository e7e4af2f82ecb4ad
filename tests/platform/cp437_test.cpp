// Code page 437: the table and its reverse, the compile-time converter, UTF-8 out and in.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform::literals;

// The converter runs at compile time; these hold whenever the tests build at all.
constexpr auto BOX_TOP = "╔══╗"_cp437;
// The four box characters take three bytes each in UTF-8, twelve in all; `size()` counts the
// converted bytes, one per character, and leaves out the terminator.
static_assert(BOX_TOP.size() == 4);
static_assert(BOX_TOP.view() == "\xC9\xCD\xCD\xBB");
// Index 4 is one past the last converted byte, so this reads the terminator that lets `c_str()` go
// to code expecting a C string.
static_assert(BOX_TOP.c_str()[4] == '\0');
static_assert(""_cp437.size() == 0);
static_assert("\x1b[1;37;40m■"_cp437.view() == "\x1b[1;37;40m\xFE");
// A character outside the code page, e.g. "€"_cp437, or malformed UTF-8 such as "\xC0\x80"_cp437,
// does not compile: the conversion reaches a function that cannot run at compile time.

// ---- the table and its reverse ----

TEST(Cp437Table, EveryByteSurvivesTheTripThroughUnicode)
{
    // The counter is an `int` because a `std::uint8_t` would wrap from 255 to 0 and never end the
    // loop; it also compares directly with the -1 that marks a refusal.
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t code_point = CP437_TO_UNICODE[static_cast<std::size_t>(byte)];
        EXPECT_EQ(cp437_from_unicode(code_point), byte) << "byte " << byte;
    }
}

TEST(Cp437Table, EveryShownGlyphLeadsBackToItsByte)
{
    // Byte 0 shows as a blank, which reads back as the space; every other byte has a glyph
    // of its own, so a glyph on the screen names its byte.
    EXPECT_EQ(cp437_display_code_point(0), U' ');
    std::set<char32_t> glyphs;
    for (int byte = 1; byte < 256; ++byte) {
        const char32_t glyph = cp437_display_code_point(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(cp437_from_unicode(glyph), byte) << "byte " << byte;
        // Checks that what is shown can't act as an ASCII control. Byte 0x1B, for example, has to
        // come out as an arrow, not as a real escape.
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F) << "byte " << byte << " shows as a control";
        glyphs.insert(glyph);
    }
    // Bytes 1 to 255 make 255 entries; two bytes sharing a glyph would leave the set smaller.
    EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437Table, LandmarksSitWhereThePcHasThem)
{
    struct Landmark {
        std::uint8_t byte;
        char32_t code_point;
    };
    // These go through the display mapping, where bytes 0x01 and 0x7F are pictures. The three
    // checks after the loop read the raw table, where 0x00, 0x1B and 0x7F remain control codes.
    // The two views must stay distinct: 0x7F is a house in one and DEL in the other.
    const Landmark landmarks[] = {
        { 0x01, U'☺' },
        { 0x07, U'•' },
        { 0x14, U'¶' },
        { 0x1F, U'▼' },
        { 0x7F, U'⌂' },
        { 0x80, U'Ç' },
        { 0x9E, U'₧' },
        { 0xB0, U'░' },
        { 0xC9, U'╔' },
        { 0xDB, U'█' },
        { 0xE1, U'ß' },
        { 0xE6, U'µ' },
        { 0xF9, U'∙' },
        { 0xFA, U'·' },
        { 0xFE, U'■' },
        { 0xFF, U'\u00A0' },
    };
    for (const Landmark& landmark : landmarks)
        EXPECT_EQ(cp437_display_code_point(landmark.byte), landmark.code_point) << int(landmark.byte);
    EXPECT_EQ(CP437_TO_UNICODE[0x00], U'\0');
    EXPECT_EQ(CP437_TO_UNICODE[0x1B], U'\x1b');
    EXPECT_EQ(CP437_TO_UNICODE[0x7F], U'\x7f');
}

TEST(Cp437Table, CodePointsWithoutAByteAreRefused)
{
    // The surrogate and the value past U+10FFFF are written as numbers because a character literal
    // can't name them. The refusal is -1, which no byte value can equal.
    for (const char32_t code_point :
        { U'€', U'¦', U'Ā', U'\uFFFD', char32_t { 0xD800 }, char32_t { 0x110000 } })
        EXPECT_EQ(cp437_from_unicode(code_point), -1) << std::hex << static_cast<unsigned>(code_point);
}

// ---- the compile-time converter ----

TEST(Cp437Literal, BoxDrawingAndShadesBecomeTheirBytes)
{
    constexpr auto art = "╔═╗║╚╝┌─┐│└┘├┤┬┴┼░▒▓■"_cp437;
    const std::string expected
        = "\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9\xC3\xB4\xC2\xC1\xC5\xB0\xB1\xB2\xFE";
    EXPECT_EQ(art.view(), expected);
    // Building from `c_str()` stops at the first zero byte, so equality also shows that the
    // terminator comes straight after the last character and none comes earlier.
    EXPECT_EQ(std::string(art.c_str()), expected);
}

TEST(Cp437Literal, AsciiAndControlsPassThroughAndGlyphsDrawControlBytes)
{
    // Control characters keep their values while pictures turn into low bytes: the smiley becomes
    // 0x01 and the heart 0x03. Converted text can therefore hold control bytes that stand for
    // glyphs.
    constexpr auto mixed = "\x1b[2J\r\nA é ☺♥⌂"_cp437;
    EXPECT_EQ(mixed.view(), std::string_view("\x1b[2J\r\nA \x82 \x01\x03\x7F"));
}

// ---- UTF-8 out ----

TEST(Utf8Encoding, EachLengthAtItsBoundaries)
{
    struct Case {
        char32_t code_point;
        std::string utf8;
    };
    // Each pair straddles a change of length: 0x7F takes one byte and 0x80 two, 0x7FF two and
    // 0x800 three, 0xFFFF three and 0x10000 four. The zero case needs the count constructor, since
    // a string built from a plain literal would end at the zero and be empty.
    const Case cases[] = {
        { 0x00, std::string(1, '\0') },
        { 0x7F, "\x7F" },
        { 0x80, "\xC2\x80" },
        { 0x7FF, "\xDF\xBF" },
        { 0x800, "\xE0\xA0\x80" },
        { 0xFFFF, "\xEF\xBF\xBF" },
        { 0x10000, "\xF0\x90\x80\x80" },
        { 0x10FFFF, "\xF4\x8F\xBF\xBF" },
        { 0xD800, "\xEF\xBF\xBD" }, // a surrogate is no character: replaced
        { 0x110000, "\xEF\xBF\xBD" },
    };
    for (const Case& test_case : cases) {
        // Starting from a non-empty string shows that the encoder appends and leaves earlier text
        // alone.
        std::string text = "x";
        append_utf8(text, test_case.code_point);
        EXPECT_EQ(text, "x" + test_case.utf8) << std::hex << static_cast<unsigned>(test_case.code_point);
    }
}

TEST(Utf8Encoding, Cp437TextShowsEveryByteAsItsGlyph)
{
    // The length 7 is given because the text begins with a zero byte. The literal is split before
    // the A, which would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(cp437_to_utf8(std::string_view("\x00\x01\x1b"
                                             "A\xC9\x7F\xFF",
                  7)),
        " ☺←A╔⌂\u00A0");
    EXPECT_EQ(cp437_to_utf8(""), "");
}

// ---- UTF-8 in ----

std::vector<char32_t> decode_all(Utf8Decoder& decoder, std::string_view bytes)
{
    std::vector<char32_t> decoded;
    for (const char byte : bytes) {
        // The test is on the optional, not on the character, so a decoded U+0000 would still be
        // kept. The decoder belongs to the caller, so an unfinished sequence carries over to the
        // next call.
        if (const auto code_point = decoder.feed(static_cast<std::uint8_t>(byte)))
            decoded.push_back(*code_point);
    }
    return decoded;
}

constexpr char32_t BAD = UNICODE_REPLACEMENT_CHARACTER;

struct DecoderCase {
    const char* name;
    std::string bytes;
    std::vector<char32_t> expected;
};

// A refused continuation byte yields one mark that also covers its lead, and each continuation
// left over yields its own: E0 80 80 gives nothing, BAD, BAD. A sequence interrupted by a byte
// that is no continuation is dropped without a mark, and that byte is read afresh, so E2 95 41
// gives only A.
const std::vector<DecoderCase> DECODER_CASES = {
    { "ascii", "Az\x1b", { U'A', U'z', 0x1B } },
    { "two bytes", "\xC3\xA9", { U'é' } },
    { "three bytes", "\xE2\x95\x94", { U'╔' } },
    { "four bytes", "\xF0\x9F\x82\xA1", { 0x1F0A1 } },
    { "highest", "\xF4\x8F\xBF\xBF", { 0x10FFFF } },
    { "lowest of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", { 0x80, 0x800, 0x10000 } },
    { "overlong two bytes",
        "\xC0\x80"
        "A",
        { BAD, BAD, U'A' } },
    { "overlong three bytes",
        "\xE0\x80\x80"
        "A",
        { BAD, BAD, U'A' } },
    { "overlong four bytes",
        "\xF0\x8F\xBF\xBF"
        "A",
        { BAD, BAD, BAD, U'A' } },
    { "surrogate",
        "\xED\xA0\x80"
        "A",
        { BAD, BAD, U'A' } },
    { "last before surrogates", "\xED\x9F\xBF", { 0xD7FF } },
    { "past the last code point",
        "\xF4\x90\x80\x80"
        "A",
        { BAD, BAD, BAD, U'A' } },
    { "bytes that start nothing",
        "\xF5\xFF\xC1"
        "A",
        { BAD, BAD, BAD, U'A' } },
    { "stray continuation",
        "\x80\xBF"
        "A",
        { BAD, BAD, U'A' } },
    { "cut short by ascii",
        "\xE2\x95"
        "A",
        { U'A' } },
    { "cut short by escape", "\xC3\x1b[A", { 0x1B, U'[', U'A' } },
    { "cut short by a new sequence", "\xF0\x9F\xC3\xA9", { U'é' } },
};

TEST(Utf8Decoder, CaseTable)
{
    for (const DecoderCase& test_case : DECODER_CASES) {
        // A new decoder for each case keeps an unfinished sequence from spilling into the next
        // one.
        Utf8Decoder decoder;
        EXPECT_EQ(decode_all(decoder, test_case.bytes), test_case.expected) << test_case.name;
        EXPECT_FALSE(decoder.in_sequence()) << test_case.name;
    }
}

TEST(Utf8Decoder, ACharacterSplitAcrossReadsCompletesOnItsLastByte)
{
    Utf8Decoder decoder;
    EXPECT_EQ(decoder.feed(0xF0), std::nullopt);
    EXPECT_TRUE(decoder.in_sequence());
    EXPECT_EQ(decode_all(decoder, "\x9F\x82"), std::vector<char32_t> {});
    EXPECT_EQ(decoder.feed(0xA1), std::optional<char32_t>(0x1F0A1));
    EXPECT_FALSE(decoder.in_sequence());

    EXPECT_EQ(decoder.feed(0xE2), std::nullopt);
    decoder.reset();
    EXPECT_FALSE(decoder.in_sequence());
    // With E2 forgotten, 0x95 is a stray continuation and gives a mark; had the reset left E2
    // pending, 0x95 would have continued it and returned nothing.
    EXPECT_EQ(decoder.feed(0x95), std::optional<char32_t>(BAD));
}

} // namespace

// ---- Text from another process, shown on a terminal ----

TEST(TerminalSafeText, ControlsAndMalformedBytesAreShownAsMarks)
{
    // Only the offending character is replaced: after ESC becomes a question mark, the rest of the
    // sequence stays as plain text. A C1 control written as two UTF-8 bytes gets one mark. Unlike
    // the bare decoder, a sequence cut short is marked here too, once for the whole of it, even
    // when the text ends inside it.
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        { "plain text", "refused: no session", "refused: no session" },
        { "characters past ASCII", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "C0 and DEL", "a\x1b[2Jb\x7F", "a?[2Jb?" },
        { "a lone C1 byte: CSI to an 8-bit terminal",
            "a\x9B"
            "2Jb",
            "a?2Jb" },
        { "every C1 byte", "\x80\x8F\x9F", "???" },
        { "C1 written as UTF-8",
            "a\xC2\x9B"
            "2J",
            "a?2J" },
        { "a sequence cut short, then text", "\xE2\x82x", "?x" },
        { "a sequence cut short at the end", "ab\xE2\x82", "ab?" },
        { "bytes that start nothing", "\xFF\xC0\xAF", "???" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::terminal_safe_text(c.text), c.shown) << c.what;
}
