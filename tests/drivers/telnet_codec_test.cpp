// The telnet codec: commands and negotiation taken out of the caller's bytes wherever the reads
// split them, malformed input followed by good input, the door's negotiation and its answers,
// and the output escaping.
#include "drivers/telnet_codec.h"
#include "support/split_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using drivers::TelnetCodec;
namespace telnet = drivers::telnet;

// Takes ints so that values above 127 and character literals can share one list without narrowing
// errors. Appending one char at a time keeps zero bytes, which a C string literal would end at;
// the window size case relies on that.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values)
        text += static_cast<char>(value);
    return text;
}

// Held as ints so they can go straight into the lists given to bytes().
constexpr int IAC = telnet::IAC;
constexpr int WILL = telnet::WILL;
constexpr int WONT = telnet::WONT;
constexpr int DO = telnet::DO;
constexpr int DONT = telnet::DONT;
constexpr int SB = telnet::SB;
constexpr int SE = telnet::SE;
constexpr int ECHO = telnet::OPTION_ECHO;
constexpr int SGA = telnet::OPTION_SUPPRESS_GO_AHEAD;
constexpr int BINARY = telnet::OPTION_BINARY;
constexpr int TERMINAL_TYPE = 24;
constexpr int WINDOW_SIZE = 31;
constexpr int NOP = 241;
constexpr int GO_AHEAD = 249;
constexpr int ARE_YOU_THERE = 246;

// What one run of the codec produced: data is what is left for the door to read, replies is what
// has to go back to the peer.
struct Decoded {
    std::string data;
    std::string replies;
};

// The input in the pieces given, through one codec.
Decoded decode_pieces(TelnetCodec& codec, const std::vector<std::string>& pieces)
{
    // Both strings gather across all the pieces, so decode has to append to them. A command split
    // between two pieces is finished from state kept in the codec.
    Decoded decoded;
    for (const std::string& piece : pieces)
        codec.decode(piece, decoded.data, decoded.replies);
    return decoded;
}

// One row of the table: the whole input, then the total data and replies expected however that
// input is cut up.
struct FilterCase {
    const char* what;
    std::string input;
    std::string data;
    std::string replies;
};

// The limit counts the bytes after the option byte. The three opening bytes and the first
// LONGEST_SUBNEGOTIATION x's are swallowed, then the codec returns to plain data, so the last 10
// x's and "ok" come out. Must stay above FILTER_CASES, which copies it during initialisation.
const std::string LONG_SUBNEGOTIATION
    = bytes({ IAC, SB, TERMINAL_TYPE }) + std::string(telnet::LONGEST_SUBNEGOTIATION + 10, 'x') + "ok";

// Each row assumes a codec on which start() was never called, so a DO or WILL here is a fresh
// request and is answered. The literal "a\xff" "b" is in two parts because b is a hex digit and
// would otherwise be read as part of the escape.
const FilterCase FILTER_CASES[] = {
    { "plain bytes", "Hello\r\n", "Hello\r\n", "" },
    { "a doubled 0xFF is one data byte", "a" + bytes({ IAC, IAC }) + "b",
        "a\xff"
        "b",
        "" },
    { "commands without an argument", "a" + bytes({ IAC, NOP, IAC, GO_AHEAD, IAC, ARE_YOU_THERE }) + "b",
        "ab", "" },
    { "a stray SE", bytes({ IAC, SE }) + "a", "a", "" },
    { "an option the door does not take up, offered", bytes({ IAC, WILL, WINDOW_SIZE }) + "a", "a",
        bytes({ IAC, DONT, WINDOW_SIZE }) },
    { "an option the door does not take up, asked for", bytes({ IAC, DO, TERMINAL_TYPE }) + "a", "a",
        bytes({ IAC, WONT, TERMINAL_TYPE }) },
    { "the caller's echo is refused", bytes({ IAC, WILL, ECHO }), "", bytes({ IAC, DONT, ECHO }) },
    { "the door agrees to echo", bytes({ IAC, DO, ECHO }), "", bytes({ IAC, WILL, ECHO }) },
    { "binary offered", bytes({ IAC, WILL, BINARY }), "", bytes({ IAC, DO, BINARY }) },
    { "turning off what is off needs no answer", bytes({ IAC, WONT, ECHO, IAC, DONT, BINARY }) + "a", "a",
        "" },
    { "a subnegotiation", bytes({ IAC, SB, WINDOW_SIZE, 0, 80, 0, 24, IAC, SE }) + "x", "x", "" },
    { "a subnegotiation holding a doubled 0xFF",
        bytes({ IAC, SB, TERMINAL_TYPE, 0, IAC, IAC, 'a', IAC, SE }) + "b", "b", "" },
    // Malformed, then good.
    { "an undoubled 0xFF loses only itself", bytes({ IAC }) + "ab", "ab", "" },
    { "a subnegotiation that lost its IAC SE ends at the next command",
        bytes({ IAC, SB, TERMINAL_TYPE, 'x', 'y', IAC, WILL, WINDOW_SIZE }) + "z", "z",
        bytes({ IAC, DONT, WINDOW_SIZE }) },
    { "a subnegotiation cut by an undoubled 0xFF", bytes({ IAC, SB, TERMINAL_TYPE, 'x', IAC }) + "z", "z",
        "" },
    { "a subnegotiation that never ends gives the line back", LONG_SUBNEGOTIATION,
        std::string(10, 'x') + "ok", "" },
};

TEST(TelnetCodec, InputFilterWhereverTheReadsSplitIt)
{
    for (const FilterCase& c : FILTER_CASES) {
        for (const std::vector<std::string>& pieces : test_support::every_split(c.input)) {
            // A new codec for each split, because option state outlasts a decode. With a reused
            // one, the second DO ECHO would find echo already on and draw no reply.
            TelnetCodec codec;
            const Decoded decoded = decode_pieces(codec, pieces);
            EXPECT_EQ(decoded.data, c.data) << c.what << " in " << pieces.size() << " pieces";
            EXPECT_EQ(decoded.replies, c.replies) << c.what << " in " << pieces.size() << " pieces";
            // EXPECT_EQ carries on after a failure, so this stops at the first bad split instead
            // of repeating the message for the rest.
            if (testing::Test::HasFailure())
                return;
        }
    }
}

TEST(TelnetCodec, OpeningAsksForCharacterAtATimeWithTheDoorEchoing)
{
    TelnetCodec codec;
    std::string opening;
    codec.start(opening);
    // WILL offers an option on the door's side, DO asks for it on the caller's. Echo is only
    // offered, while the other two are wanted both ways. The order is part of the check.
    EXPECT_EQ(opening,
        bytes({ IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, BINARY, IAC, DO, BINARY }));

    // A terminal that agrees to everything: its answers are not answered again.
    const Decoded agreed = decode_pieces(codec,
        { bytes({ IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO, BINARY, IAC, WILL, BINARY }) + "a" });
    EXPECT_EQ(agreed.data, "a");
    // DO ECHO draws WILL ECHO from a codec that has not started, as in the table above. Here WILL
    // ECHO has already been sent, so the same bytes are taken as its answer and settle the option
    // silently.
    EXPECT_EQ(agreed.replies, "");
    EXPECT_TRUE(codec.door_option_on(ECHO));
    EXPECT_TRUE(codec.door_option_on(SGA));
    EXPECT_TRUE(codec.caller_option_on(SGA));
    EXPECT_TRUE(codec.door_option_on(BINARY));
    EXPECT_TRUE(codec.caller_option_on(BINARY));
    // The two sides of an option are tracked apart: the door echoing does not turn on the caller's
    // echo.
    EXPECT_FALSE(codec.caller_option_on(ECHO));

    // The same answers again change nothing and are not answered.
    EXPECT_EQ(decode_pieces(codec, { bytes({ IAC, DO, ECHO, IAC, WILL, BINARY }) }).replies, "");

    // Turning an option off afterwards is confirmed once.
    EXPECT_EQ(decode_pieces(codec, { bytes({ IAC, DONT, ECHO }) }).replies, bytes({ IAC, WONT, ECHO }));
    EXPECT_FALSE(codec.door_option_on(ECHO));
    EXPECT_EQ(decode_pieces(codec, { bytes({ IAC, DONT, ECHO }) }).replies, "");
}

TEST(TelnetCodec, RefusalsOfTheOpeningAreNotAnswered)
{
    TelnetCodec codec;
    std::string opening;
    codec.start(opening);
    const Decoded refused = decode_pieces(codec,
        { bytes({ IAC, DONT, ECHO, IAC, DONT, SGA, IAC, WONT, SGA, IAC, DONT, BINARY, IAC, WONT, BINARY }) });
    // A DONT or WONT that answers an outstanding request settles that side at off. Replying to it
    // would start another exchange.
    EXPECT_EQ(refused.replies, "");
    for (int option : { ECHO, SGA, BINARY }) {
        EXPECT_FALSE(codec.door_option_on(static_cast<std::uint8_t>(option))) << option;
        EXPECT_FALSE(codec.caller_option_on(static_cast<std::uint8_t>(option))) << option;
    }
    // A terminal that changes its mind later is still agreed with.
    EXPECT_EQ(decode_pieces(codec, { bytes({ IAC, DO, ECHO }) }).replies, bytes({ IAC, WILL, ECHO }));
}

TEST(TelnetCodec, NeverLoopsOnNegotiation)
{
    // A peer that keeps offering what the door refused gets one refusal.
    TelnetCodec codec;
    const std::string offer = bytes({ IAC, WILL, WINDOW_SIZE, IAC, DO, TERMINAL_TYPE });
    EXPECT_EQ(
        decode_pieces(codec, { offer }).replies, bytes({ IAC, DONT, WINDOW_SIZE, IAC, WONT, TERMINAL_TYPE }));
    // The same codec is used on purpose: it remembers the refusals it sent, so six more requests
    // draw nothing.
    EXPECT_EQ(decode_pieces(codec, { offer, offer, offer }).replies, "");

    // Two doors opening to one another settle within a round or two, each answer ending the
    // exchange it belongs to.
    TelnetCodec left;
    TelnetCodec right;
    std::string to_right;
    std::string to_left;
    left.start(to_right);
    right.start(to_left);
    int rounds = 0;
    // The cap of 10 ends the loop even if the two codecs go on answering each other, and the check
    // on rounds then fails instead of the test hanging.
    while ((!to_right.empty() || !to_left.empty()) && rounds < 10) {
        std::string data;
        // Replies are gathered apart and handed over only after both sides have decoded, so each
        // round is one crossing in both directions.
        std::string from_right;
        std::string from_left;
        right.decode(to_right, data, from_right);
        left.decode(to_left, data, from_left);
        EXPECT_EQ(data, "");
        to_right = from_left;
        to_left = from_right;
        ++rounds;
    }
    // In round one each side meets the other's WILL ECHO and answers DONT ECHO, while the crossed
    // SGA and binary requests answer each other. Round two delivers the two DONTs, which need no
    // reply.
    EXPECT_LE(rounds, 2);
    // The same option seen from both ends: what is the door's side for left is the caller's side
    // for right.
    EXPECT_TRUE(left.door_option_on(BINARY) && right.caller_option_on(BINARY));
    EXPECT_FALSE(left.door_option_on(ECHO) || right.door_option_on(ECHO)) << "neither wants the other's echo";
}

TEST(TelnetCodec, OutputDoublesEvery0xFF)
{
    std::string out;
    // Five bytes in, eight out: each of the three 0xFF bytes becomes two, and the rest pass
    // unchanged.
    TelnetCodec::encode("a\xff"
                        "b\xff\xff",
        out);
    EXPECT_EQ(out,
        "a\xff\xff"
        "b\xff\xff\xff\xff");

    // Every byte comes back through the input filter as it was sent.
    std::string all_bytes;
    // An int counter, since an eight-bit one could never reach 256. The run takes in zero and the
    // values of the telnet commands, which must count as data when no IAC stands before them.
    for (int value = 0; value < 256; ++value)
        all_bytes += static_cast<char>(value);
    std::string sent;
    TelnetCodec::encode(all_bytes, sent);
    TelnetCodec codec;
    const Decoded decoded = decode_pieces(codec, { sent });
    EXPECT_EQ(decoded.data, all_bytes);
    // An empty reply shows that no escaped data byte was taken for negotiation.
    EXPECT_EQ(decoded.replies, "");
}

} // namespace
