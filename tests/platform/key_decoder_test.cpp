// The key decoder: what each terminal's key sequences, typed UTF-8 and broken input become.
#include "platform/key_decoder.h"
#include "platform/pc_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::KeyDecoder;
using Keys = std::vector<std::uint16_t>;

// Short names for the table below. A key is 16 bits wide because one list holds both plain byte
// values, such as 13 for Return, and keys that have no character.
constexpr std::uint16_t ESC = platform::KEY_ESCAPE;
constexpr std::uint16_t F1 = platform::KEY_F1;
constexpr std::uint16_t F2 = platform::KEY_F2;
constexpr std::uint16_t F3 = platform::KEY_F3;
constexpr std::uint16_t F4 = platform::KEY_F4;
constexpr std::uint16_t F5 = platform::KEY_F5;
constexpr std::uint16_t F6 = platform::KEY_F6;
constexpr std::uint16_t F7 = platform::KEY_F7;
constexpr std::uint16_t F8 = platform::KEY_F8;
constexpr std::uint16_t F9 = platform::KEY_F9;
constexpr std::uint16_t F10 = platform::KEY_F10;
constexpr std::uint16_t F11 = platform::KEY_F11;
constexpr std::uint16_t F12 = platform::KEY_F12;
constexpr std::uint16_t UP = platform::KEY_UP;
constexpr std::uint16_t DOWN = platform::KEY_DOWN;
constexpr std::uint16_t LEFT = platform::KEY_LEFT;
constexpr std::uint16_t RIGHT = platform::KEY_RIGHT;
constexpr std::uint16_t HOME = platform::KEY_HOME;
constexpr std::uint16_t END = platform::KEY_END;
constexpr std::uint16_t PAGE_UP = platform::KEY_PAGE_UP;
constexpr std::uint16_t PAGE_DOWN = platform::KEY_PAGE_DOWN;
constexpr std::uint16_t INSERT = platform::KEY_INSERT;
constexpr std::uint16_t DELETE = platform::KEY_DELETE;
constexpr std::uint16_t SHIFT_TAB = platform::KEY_SHIFT_TAB;
constexpr std::uint16_t ALT_H = platform::KEY_ALT_H;
constexpr std::uint16_t ALT_N = platform::KEY_ALT_N;
// Worked out from the letter. O is the ninth key of the row that starts at scan code 16, so the
// value is 24 * 256, as the scan code test below also expects.
constexpr std::uint16_t ALT_O = platform::alt_letter_key('O');
constexpr std::uint16_t ALT_X = platform::KEY_ALT_X;

// Everything at once into one list, then the pause that ends a pending sequence.
Keys decode_whole(std::string_view bytes)
{
    // A new decoder for each call, so a sequence left open by one case cannot leak into the next.
    KeyDecoder decoder;
    Keys keys;
    // The cast matters where char is signed: byte 0xC3 has to reach the decoder as 0xC3 and not as
    // a negative number.
    for (char byte : bytes)
        decoder.feed(static_cast<std::uint8_t>(byte), keys);
    // Without this a lone escape would give no key at all, since the decoder holds it back while
    // more bytes could follow.
    decoder.flush_pending(keys);
    return keys;
}

// One byte per read, each read's keys taken on their own, as the console's reads come.
Keys decode_byte_by_byte(std::string_view bytes)
{
    KeyDecoder decoder;
    Keys all;
    for (char byte : bytes) {
        // The list is new for each byte, so the decoder cannot look at or take back keys it gave
        // earlier. One that did could pass in decode_whole and would fail here.
        Keys from_this_byte;
        decoder.feed(static_cast<std::uint8_t>(byte), from_this_byte);
        all.insert(all.end(), from_this_byte.begin(), from_this_byte.end());
    }
    Keys flushed;
    decoder.flush_pending(flushed);
    all.insert(all.end(), flushed.begin(), flushed.end());
    // Checked for each case in the table: whatever the bytes were, nothing may stay open once the
    // pause has been handled.
    EXPECT_FALSE(decoder.has_pending());
    return all;
}

// Without the pause: whether the bytes leave a sequence waiting for more.
bool leaves_pending(std::string_view bytes)
{
    // The keys are thrown away; only the state after the last byte counts. Flushing here would
    // make the answer false for each case.
    KeyDecoder decoder;
    Keys keys;
    for (char byte : bytes)
        decoder.feed(static_cast<std::uint8_t>(byte), keys);
    return decoder.has_pending();
}

// One row of the table: the bytes a terminal sends and the full list of keys they must give. An
// empty list means the bytes are consumed without a key.
struct DecodeCase {
    const char* name;
    // Built from a literal, the view ends at the first NUL, so a case that contains one has to
    // give its length, as the NUL case does.
    std::string_view bytes;
    Keys keys;
};

// Some literals are split in two because a hex escape takes in all the hex digits that follow it:
// "\x1b1" would be read as one number, while "\x1b" "1" is an escape and then a digit. Take care
// of this when adding a case whose next character is 0 to 9 or a to f.
const DecodeCase DECODE_CASES[] = {
    // Typed text.
    { "ascii", "Hi 5", { 'H', 'i', ' ', '5' } },
    { "control codes pass as themselves", "\r\t\x01\x08\x1a", { 13, 9, 1, 8, 26 } },
    { "DEL is Backspace", "\x7f", { 8 } },
    { "e acute", "\xC3\xA9", { 0x82 } },
    { "pound sign", "\xC2\xA3", { 0x9C } },
    { "box drawing", "\xE2\x95\x94", { 0xC9 } },
    { "euro sign is not in the code page",
        "a\xE2\x82\xAC"
        "b",
        { 'a', 'b' } },
    { "emoji is not in the code page", "\xF0\x9F\x98\x80", {} },
    { "broken UTF-8 loses only itself",
        "\xC3"
        "a\xFF"
        "b",
        { 'a', 'b' } },
    { "NUL is no key", std::string_view("\0a", 2), { 'a' } },

    // Function keys: SS3 (xterm, VT100, tmux), CSI n ~ (VT220, rxvt, PuTTY), the Linux console.
    { "F1 ss3", "\x1bOP", { F1 } },
    { "F1 vt220", "\x1b[11~", { F1 } },
    { "F1 linux", "\x1b[[A", { F1 } },
    { "F2 ss3", "\x1bOQ", { F2 } },
    { "F2 vt220", "\x1b[12~", { F2 } },
    { "F2 linux", "\x1b[[B", { F2 } },
    { "F3 ss3", "\x1bOR", { F3 } },
    { "F3 vt220", "\x1b[13~", { F3 } },
    { "F3 linux", "\x1b[[C", { F3 } },
    { "F4 ss3", "\x1bOS", { F4 } },
    { "F4 vt220", "\x1b[14~", { F4 } },
    { "F4 linux", "\x1b[[D", { F4 } },
    { "F5", "\x1b[15~", { F5 } },
    { "F5 linux", "\x1b[[E", { F5 } },
    { "F6 to F12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
        { F6, F7, F8, F9, F10, F11, F12 } },

    // Cursor and editing keys.
    { "arrows csi", "\x1b[A\x1b[B\x1b[C\x1b[D", { UP, DOWN, RIGHT, LEFT } },
    { "arrows application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", { UP, DOWN, RIGHT, LEFT } },
    { "arrows rxvt shifted and controlled", "\x1b[a\x1bOd", { UP, LEFT } },
    { "home in four forms", "\x1b[1~\x1b[H\x1b[7~\x1bOH", { HOME, HOME, HOME, HOME } },
    { "end in four forms", "\x1b[4~\x1b[F\x1b[8~\x1bOF", { END, END, END, END } },
    { "insert delete page up page down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
        { INSERT, DELETE, PAGE_UP, PAGE_DOWN } },
    { "shift tab", "\x1b[Z", { SHIFT_TAB } },
    { "keypad in application mode", "\x1bOq\x1bOk\x1bOM", { '1', '+', 13 } },

    // Modifiers are dropped: the plain key.
    { "xterm ctrl up", "\x1b[1;5A", { UP } },
    { "xterm alt page up", "\x1b[5;3~", { PAGE_UP } },
    { "xterm shift F1 is CSI", "\x1b[1;2P", { F1 } },
    { "xterm ctrl F5", "\x1b[15;5~", { F5 } },
    { "old xterm ss3 modifier", "\x1bO5A", { UP } },
    { "rxvt ctrl, ctrl shift and shift", "\x1b[3^\x1b[5@\x1b[7$", { DELETE, PAGE_UP, HOME } },

    // Alt and a letter.
    { "alt h", "\x1bh", { ALT_H } },
    { "alt shift h", "\x1bH", { ALT_H } },
    { "alt x and alt n", "\x1bx\x1bn", { ALT_X, ALT_N } },

    // Sequences for keys the PC lacks are swallowed whole; what follows them is typed.
    { "unknown csi then a letter", "\x1b[99~a", { 'a' } },
    { "terminal response then a letter", "\x1b[?1;2cq", { 'q' } },
    { "bracketed paste marks", "\x1b[200~hi\x1b[201~", { 'h', 'i' } },
    { "unknown csi letter", "\x1b[E\x1b[1;5Gz", { 'z' } },
    { "unknown linux console key", "\x1b[[Zk", { 'k' } },
    { "unknown ss3 key", "\x1bOz!", { '!' } },
    { "focus events", "\x1b[I\x1b[O", {} },

    // Input that breaks off.
    { "csi broken by a control code", "\x1b[12\ra", { 13, 'a' } },
    { "csi broken by a new sequence", "\x1b[1;\x1b[B", { DOWN } },
    { "ss3 broken by a control code", "\x1bO\r", { ALT_O, 13 } },
    { "esc then a digit",
        "\x1b"
        "1",
        { ESC, '1' } },
    { "esc then return", "\x1b\r", { ESC, 13 } },
    { "esc then DEL", "\x1b\x7f", { ESC, 8 } },
    { "esc then a typed letter outside ascii", "\x1b\xC3\xA9", { ESC, 0x82 } },
    { "esc esc then a key", "\x1b\x1b[A", { ESC, UP } },
    { "utf-8 cut short by a key", "\xC3\x1b[A", { UP } },
    { "utf-8 cut short by esc does not resume after it", "\xC3\x1b\xA9", { ESC } },
    { "over-long csi", "\x1b[1111111111111111111111111111111111111111~z", { 'z' } },
    { "over-long csi broken off", "\x1b[1111111111111111111111111111111111111111\rz", { 13, 'z' } },

    // What the pause makes of a sequence still open.
    { "lone esc", "\x1b", { ESC } },
    { "esc esc", "\x1b\x1b", { ESC, ESC } },
    { "esc O is alt O", "\x1bO", { ALT_O } },
    { "esc [ is esc and [", "\x1b[", { ESC, '[' } },
    { "csi cut short is dropped", "\x1b[1;5", {} },
    { "linux console prefix cut short is dropped", "\x1b[[", {} },
};

// Runs each row in two ways, or three where the sequence is complete. The keys must be the same
// however the bytes are cut up.
TEST(KeyDecoder, CaseTable)
{
    for (const DecodeCase& test_case : DECODE_CASES) {
        SCOPED_TRACE(test_case.name);
        EXPECT_EQ(decode_whole(test_case.bytes), test_case.keys);
        EXPECT_EQ(decode_byte_by_byte(test_case.bytes), test_case.keys);
        // A case that ends without waiting must also end cleanly between other text.
        if (!leaves_pending(test_case.bytes)) {
            // Cases that leave something open are left out because the y would join the sequence:
            // an escape followed by y is Alt and Y, not an escape and a typed y. For the others, x
            // and y must come through untouched on either side.
            Keys surrounded { 'x' };
            surrounded.insert(surrounded.end(), test_case.keys.begin(), test_case.keys.end());
            surrounded.push_back('y');
            EXPECT_EQ(decode_whole("x" + std::string(test_case.bytes) + "y"), surrounded);
        }
    }
}

TEST(KeyDecoder, ALoneEscapeIsAKeyOnlyOnceThePauseHasCome)
{
    KeyDecoder decoder;
    Keys keys;
    decoder.feed(0x1B, keys);
    // At this point the byte could still be the start of a longer sequence, so the decoder gives
    // nothing and reports that it is waiting.
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.has_pending());
    decoder.flush_pending(keys);
    EXPECT_EQ(keys, Keys { ESC });
    EXPECT_FALSE(decoder.has_pending());
    // A second pause with nothing open adds no key, so the list still holds a single escape.
    decoder.flush_pending(keys);
    EXPECT_EQ(keys, Keys { ESC });

    // Before the pause the next byte decides.
    decoder.feed(0x1B, keys);
    // The decoder is used again after the flush, and the new sequence must not be affected by the
    // old one. The list keeps growing, which is why the last check expects the earlier escape
    // before HOME.
    decoder.feed('[', keys);
    decoder.feed('1', keys);
    EXPECT_TRUE(decoder.has_pending());
    decoder.feed('~', keys);
    EXPECT_FALSE(decoder.has_pending());
    EXPECT_EQ(keys, (Keys { ESC, HOME }));
}

TEST(KeyDecoder, APauseDoesNotBreakACharacterInProgress)
{
    KeyDecoder decoder;
    Keys keys;
    decoder.feed(0xC3, keys);
    // 0xC3 is the first of two UTF-8 bytes. It does not count as pending, because has_pending
    // speaks of key sequences that a pause can end, and no pause ends a character.
    EXPECT_FALSE(decoder.has_pending());
    // The flush must leave the half character in place. If it dropped 0xC3, the 0xA9 after it
    // would be broken input and e acute, 0x82 in the code page, would be lost.
    decoder.flush_pending(keys);
    decoder.feed(0xA9, keys);
    EXPECT_EQ(keys, Keys { 0x82 });
}

// Scan codes follow the rows of the keyboard and not the alphabet, so each row needs only its
// first code and a letter's place in the row gives the rest.
TEST(KeyDecoder, AltGivesTheScanCodeOfEachLetterKey)
{
    struct Row {
        std::string_view letters;
        std::uint16_t first_scan_code;
    };
    for (const Row& row : { Row { "qwertyuiop", 16 }, Row { "asdfghjkl", 30 }, Row { "zxcvbnm", 44 } }) {
        for (std::size_t column = 0; column < row.letters.size(); ++column) {
            const char letter = row.letters[column];
            // The scan code goes in the high byte and the low byte stays zero. H is at column 5 of
            // the row that starts at 30, which gives 35 * 256, or 0x2300. The largest value is 50
            // * 256 for M, so the cast loses nothing.
            const auto expected = static_cast<std::uint16_t>((row.first_scan_code + column) * 256);
            const char upper_case = static_cast<char>(letter - 'a' + 'A');
            // Shift makes no difference to an Alt key, so the small and the capital letter must
            // give the same value.
            EXPECT_EQ(decode_whole(std::string("\x1b") + letter), Keys { expected }) << letter;
            EXPECT_EQ(decode_whole(std::string("\x1b") + upper_case), Keys { expected }) << upper_case;
        }
    }
}

TEST(KeyDecoder, EveryCodePageCharacterTypedAsUtf8GivesItsByte)
{
    // 0x7F is the house glyph, typed only through its code point; the DEL byte is Backspace.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        std::string typed;
        // A round trip through both directions of the table: 0x82 stands for U+00E9, which is
        // typed as C3 A9 and must come back as 0x82. It holds only while no two of these bytes
        // share a code point.
        platform::append_utf8(typed, platform::CP437_TO_UNICODE[static_cast<std::size_t>(byte)]);
        EXPECT_EQ(decode_whole(typed), Keys { static_cast<std::uint16_t>(byte) }) << "byte " << byte;
    }
}

} // namespace
