// The monitor's messages: golden bytes, a frame's round trip, and the reader over whole,
// split and malformed streams.
#include "platform/monitor_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

Frame sample_frame()
{
    Frame frame;
    frame.at(0, 0) = Cell { 0xC9, 0x1F };
    frame.at(24, 79) = Cell { 'Z', 0xF0 };
    frame.cursor_row = 23;
    frame.cursor_column = 79;
    return frame;
}

TEST(MonitorProtocol, MessagesHaveTheirGoldenBytes)
{
    EXPECT_EQ(encode_key_message(0x4400), std::string("K\x02\x00\x00\x44", 5)) << "F10";
    EXPECT_EQ(encode_key_message('q'), std::string("K\x02\x00q\x00", 5));
    EXPECT_EQ(encode_message(MessageKind::SHELL), std::string("S\x00\x00", 3));
    EXPECT_EQ(encode_message(MessageKind::SHELL_ENDED), std::string("E\x00\x00", 3));
    const std::string frame = encode_frame_message(sample_frame(), 2);
    ASSERT_EQ(frame.size(), MESSAGE_HEADER_BYTES + FRAME_PAYLOAD_BYTES);
    EXPECT_EQ(frame.substr(0, 9), std::string("F\xA3\x0F\x17\x4F\x02\xC9\x1F ", 9))
        << "4003 bytes of payload";
    EXPECT_EQ(frame.substr(frame.size() - 2), "Z\xF0");
}

TEST(MonitorProtocol, AFrameComesBackAsItWasSent)
{
    MessageReader reader;
    reader.feed(encode_frame_message(sample_frame(), 3));
    const auto message = reader.next();
    ASSERT_TRUE(message);
    const auto decoded = decode_frame_payload(message->payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frame, sample_frame());
    EXPECT_EQ(decoded->bells, 3);
    EXPECT_FALSE(reader.next());
}

TEST(MonitorProtocol, TheReaderTakesMessagesFromAStreamSplitAnywhere)
{
    const std::string stream = encode_key_message(0x2300) + encode_frame_message(sample_frame(), 0)
        + encode_message(MessageKind::SHELL_ENDED) + encode_key_message('a');
    const std::vector<std::uint8_t> expected_kinds = { 'K', 'F', 'E', 'K' };
    for (std::size_t piece :
        { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 7 }, std::size_t { 4096 }, stream.size() }) {
        MessageReader reader;
        std::vector<std::uint8_t> kinds;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            while (auto message = reader.next())
                kinds.push_back(message->kind);
        }
        EXPECT_EQ(kinds, expected_kinds) << "pieces of " << piece;
        EXPECT_FALSE(reader.broken());
    }
}

TEST(MonitorProtocol, AnUnknownKindIsSkippedAndAMalformedMessageBreaksTheStream)
{
    MessageReader later_version;
    later_version.feed(std::string("X\x03\x00"
                                   "abc",
                           6)
        + encode_key_message('q'));
    auto skipped = later_version.next();
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->kind, 'X');
    auto key = later_version.next();
    ASSERT_TRUE(key);
    EXPECT_EQ(decode_key_payload(key->payload), std::optional<std::uint16_t>('q'));

    struct Malformed {
        const char* name;
        std::string bytes;
    };
    const Malformed cases[] = {
        { "a key of three bytes", std::string("K\x03\x00\x01\x02\x03", 6) },
        { "a short frame", std::string("F\x10\x00", 3) + std::string(16, ' ') },
        { "a length past the bound", std::string("X\xFF\xFF", 3) },
        { "a shell request with a payload", std::string("S\x01\x00x", 4) },
    };
    for (const auto& c : cases) {
        MessageReader reader;
        reader.feed(c.bytes);
        EXPECT_FALSE(reader.next()) << c.name;
        EXPECT_TRUE(reader.broken()) << c.name;
        reader.feed(encode_key_message('q'));
        EXPECT_FALSE(reader.next()) << c.name << ": nothing more is read";
    }
    EXPECT_FALSE(decode_frame_payload("short"));
    EXPECT_FALSE(decode_key_payload("x"));
}

} // namespace
