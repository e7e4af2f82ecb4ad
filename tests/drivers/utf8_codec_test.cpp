// The UTF-8 line codec: code page 437 out as UTF-8 with a cursor home after each clear screen,
// UTF-8 in as code page 437, each wherever the writes and reads split the bytes, and bad UTF-8
// followed by good.
#include "drivers/utf8_codec.h"
#include "support/split_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using drivers::Utf8Codec;

// One conversion, used for both directions. The byte strings are `std::string` because the data
// can hold a zero byte, which is also why the first encoding row gives its length explicitly.
struct CodecCase {
    const char* what;
    std::string in;
    std::string out;
};

const CodecCase ENCODE_CASES[] = {
    { "ASCII and controls stay as they are", std::string("Hi\r\n\a\x1b[1;31m\x7f\x0b\x00", 16),
        std::string("Hi\r\n\a\x1b[1;31m\x7f\x0b\x00", 16) },
    { "box drawing", "\xc9\xcd\xbb\xb3\xc8\xcd\xbc", "╔═╗│╚═╝" },
    { "letters and symbols of the upper half", "\x80\x82\x9c\xe1\xfe", "Çé£ß■" },
    { "the last byte is the no-break space", "\xff", "\u00a0" },
    { "a clear screen homes the cursor", "a\x1b[2Jb", "a\x1b[2J\x1b[Hb" },
    { "every clear screen", "\x1b[2J\x1b[2J", "\x1b[2J\x1b[H\x1b[2J\x1b[H" },
    { "a clear screen after a lone ESC", "\x1b\x1b[2J", "\x1b\x1b[2J\x1b[H" },
    { "other sequences are left alone", "\x1b[22J\x1b[J\x1b[2K\x1b[2;2H", "\x1b[22J\x1b[J\x1b[2K\x1b[2;2H" },
    { "an upper-half byte inside a clear is no clear", "\x1b[2\xc4J", "\x1b[2─J" },
};

// The codec must carry an unfinished sequence from one call to the next. If ESC [ 2 ends one write
// and J starts the next, the cursor home still has to follow the J, so each split must give the
// same output as the whole.
TEST(Utf8Codec, EncodesCp437WhereverTheWritesSplitIt)
{
    for (const CodecCase& c : ENCODE_CASES) {
        for (const std::vector<std::string>& pieces : test_support::every_split(c.in)) {
            // A new codec for each split keeps state left by one from affecting the next.
            Utf8Codec codec;
            std::string out;
            for (const std::string& piece : pieces)
                codec.encode(piece, out);
            EXPECT_EQ(out, c.out) << c.what << " in " << pieces.size() << " pieces";
            // Stops at the first failure, since one fault would otherwise be reported again for
            // nearly every split.
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// Where a literal is broken before an "a", the break is needed: the letter is a hex digit and
// would be read as part of the escape before it.
const CodecCase DECODE_CASES[] = {
    { "ASCII, keys' escape sequences and controls", "ab\r\x1b[A\x03", "ab\r\x1b[A\x03" },
    { "box drawing and letters", "╔═╗ Çé£ß", "\xc9\xcd\xbb \x80\x82\x9c\xe1" },
    { "the no-break space", "\u00a0", "\xff" },
    { "characters outside code page 437 give nothing", "a€b✓c", "abc" },
    { "the pictures of the controls are no controls", "a☺♂‼⌂b", "ab" },
    // Malformed, then good.
    { "a sequence cut short keeps the byte that cut it",
        "\xe2\x95"
        "a",
        "a" },
    { "a stray continuation byte",
        "\x80"
        "a",
        "a" },
    { "bytes that are never UTF-8",
        "\xc0\xaf\xff\xfe"
        "a",
        "a" },
    { "an overlong form", "\xe0\x80\xafz", "z" },
    { "a surrogate", "\xed\xa0\x80z", "z" },
};

// A character of three bytes, such as E2 95 94 for the box corner, may arrive over three reads and
// must still give the single byte C9. Bad sequences must likewise lose the same bytes however they
// are split.
TEST(Utf8Codec, DecodesToCp437WhereverTheReadsSplitIt)
{
    for (const CodecCase& c : DECODE_CASES) {
        for (const std::vector<std::string>& pieces : test_support::every_split(c.in)) {
            Utf8Codec codec;
            std::string out;
            for (const std::string& piece : pieces)
                codec.decode(piece, out);
            EXPECT_EQ(out, c.out) << c.what << " in " << pieces.size() << " pieces";
            if (testing::Test::HasFailure())
                return;
        }
    }
}

TEST(Utf8Codec, EveryByteComesBackAsItWasSent)
{
    // Each byte alone, so that no ESC[2J forms; the controls' pictures are not sent, the
    // controls themselves are.
    for (int value = 0; value < 256; ++value) {
        // Built from a count and a character so that value 0 gives a string of one zero byte, not
        // an empty one.
        const std::string byte(1, static_cast<char>(value));
        Utf8Codec codec;
        std::string sent;
        codec.encode(byte, sent);
        std::string received;
        codec.decode(sent, received);
        // Byte C4, for example, goes out as E2 94 80 and has to return as C4. This holds the two
        // directions to one mapping: a character changed in just one of them would fail here.
        EXPECT_EQ(received, byte) << "byte " << value;
    }
}

} // namespace
