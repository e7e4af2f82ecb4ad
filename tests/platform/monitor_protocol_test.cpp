// The monitor's messages: golden bytes, a frame's round trip, the changes between two screens,
// and the reader over whole, split and malformed streams.
#include "platform/monitor_protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Used in failure messages, where the payloads hold NUL and control bytes that would not print.
// The loop variable is unsigned so that 0xC9 gives \xC9 and not a sign-extended number.
std::string printable_bytes(std::string_view bytes)
{
    std::string text;
    for (unsigned char byte : bytes) {
        // Backslash, x, two digits and the terminating NUL.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        text += hex;
    }
    return text;
}

// Marks the first and the last cell and gives the cursor a row and a column that differ, so that a
// swapped field or a shifted cell shows in the bytes.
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
    // A message is a kind byte, a payload length of two bytes and the payload, with the low byte
    // first in both numbers: 0x4400 goes out as 00 44. The strings are built with a length because
    // they contain NULs.
    EXPECT_EQ(encode_key_message(0x4400), std::string("K\x02\x00\x00\x44", 5)) << "F10";
    EXPECT_EQ(encode_key_message('q'), std::string("K\x02\x00q\x00", 5));
    EXPECT_EQ(encode_message(MessageKind::SHELL), std::string("S\x00\x00", 3));
    EXPECT_EQ(encode_message(MessageKind::SHELL_ENDED), std::string("E\x00\x00", 3));
    const std::string frame = encode_frame_message(sample_frame(), 2);
    ASSERT_EQ(frame.size(), MESSAGE_HEADER_BYTES + FRAME_PAYLOAD_BYTES);
    // The length A3 0F is 0x0FA3, or 4003: three bytes for cursor row 23, cursor column 79 and two
    // bells, then 2000 cells of two bytes. The first cell follows, and the space is the character
    // of the second.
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

// The screen as a monitor had it, changed as the case says.
struct ChangeCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(Frame& frame);
    std::size_t payload_bytes; // of the message that carries the change
};

TEST(MonitorProtocol, ChangesCarryOnlyTheCellsThatChangedAndRebuildTheScreen)
{
    // A changes payload has 3 bytes for the cursor and the bells, then for each run 3 bytes for
    // row, column and count, and 2 for each cell. One changed cell therefore costs 3 + 3 + 2 = 8.
    const ChangeCase cases[] = {
        { "nothing but the cursor", [](Frame& frame) { frame.cursor_row = 5; }, 3 },
        { "one cell", [](Frame& frame) { frame.at(10, 40).character = 'X'; }, 3 + 3 + 2 },
        { "the last cell of the screen", [](Frame& frame) { frame.at(24, 79).attribute = 0x4E; }, 3 + 3 + 2 },
        { "two cells one apart: one run over the gap",
            [](Frame& frame) {
                // One run of three cells, with the unchanged one sent again, takes 12 bytes; two
                // runs of one cell would take 13.
                frame.at(3, 10).character = 'a';
                frame.at(3, 12).character = 'b';
            },
            3 + 3 + 3 * 2 },
        { "two cells two apart: two runs",
            [](Frame& frame) {
                // Here the choice turns: one run over both unchanged cells would take 3 + 3 + 4 *
                // 2 = 14 bytes, and two runs take 13.
                frame.at(3, 10).character = 'a';
                frame.at(3, 13).character = 'b';
            },
            3 + 2 * (3 + 2) },
        { "a whole row",
            [](Frame& frame) {
                for (int column = 0; column < SCREEN_COLUMNS; ++column)
                    frame.at(7, column).attribute = 0x1F;
            },
            3 + 3 + 160 },
        { "every cell: the whole frame is shorter",
            [](Frame& frame) {
                // No cell of the sample frame holds this character, so all 2000 change. A run
                // stays within its row, so 25 runs would need 3 + 25 * 163 = 4078 bytes against
                // 4003 for the whole frame.
                for (Cell& cell : frame.cells)
                    cell.character = '#';
            },
            FRAME_PAYLOAD_BYTES },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame before = sample_frame();
        Frame after = before;
        c.change(after);
        MessageReader reader;
        reader.feed(encode_screen_update(before, after, 1));
        const auto message = reader.next();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->payload.size(), c.payload_bytes);
        // The sender picks the shorter form, so the receiver has to look at the kind. A whole
        // frame stands by itself, while changes make sense only on top of the screen they were
        // computed from.
        const auto rebuilt = message->kind == static_cast<std::uint8_t>(MessageKind::FRAME)
            ? decode_frame_payload(message->payload)
            : apply_changes_payload(before, message->payload);
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->frame, after);
        EXPECT_EQ(rebuilt->bells, 1);
    }
}

TEST(MonitorProtocol, ChangesThatLeaveTheScreenAreRefusedWhole)
{
    const Frame shown = sample_frame();
    // Cursor row 2, column 3 and no bells: a valid start, so that what follows it is the reason
    // for refusal.
    const std::string header = std::string("\x02\x03\x00", 3);
    const std::string cases[] = {
        header + std::string("\x19\x00\x01xy", 5), // row 25
        header + std::string("\x00\x50\x01xy", 5), // column 80
        header + std::string("\x00\x4F\x02xyxy", 7), // past the row's end
        header + std::string("\x00\x00\x00", 3), // an empty run
        header + std::string("\x00\x00\x02xy", 5), // the payload ends inside the run
        header + std::string("\x00\x00", 2), // inside a run's header
        header.substr(0, 2),
    };
    for (const auto& payload : cases)
        EXPECT_FALSE(apply_changes_payload(shown, payload)) << printable_bytes(payload);
    // A good run before a bad one is not applied either: the screen stays as it was.
    const auto partly
        = apply_changes_payload(shown, header + std::string("\x00\x00\x01xy\x19\x00\x01xy", 10));
    EXPECT_FALSE(partly);
}

TEST(MonitorProtocol, TheReaderTakesMessagesFromAStreamSplitAnywhere)
{
    // The stream is 5 + 4006 + 3 + 5 = 4019 bytes, so the two largest piece sizes hand over all
    // four messages in one feed, while pieces of 1 and 2 bytes also cut through the headers.
    const std::string stream = encode_key_message(0x2300) + encode_frame_message(sample_frame(), 0)
        + encode_message(MessageKind::SHELL_ENDED) + encode_key_message('a');
    const std::vector<std::uint8_t> expected_kinds = { 'K', 'F', 'E', 'K' };
    for (std::size_t piece :
        { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 7 }, std::size_t { 4096 }, stream.size() }) {
        MessageReader reader;
        std::vector<std::uint8_t> kinds;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            // One feed can complete several messages or none, so the reader is emptied after each
            // piece.
            while (auto message = reader.next())
                kinds.push_back(message->kind);
        }
        EXPECT_EQ(kinds, expected_kinds) << "pieces of " << piece;
        // A message that is merely incomplete must not count as broken.
        EXPECT_FALSE(reader.broken());
    }
}

TEST(MonitorProtocol, AnUnknownKindIsSkippedAndAMalformedMessageBreaksTheStream)
{
    MessageReader later_version;
    // The length in the header is what lets a reader get past a kind it does not know: the message
    // is handed out whole and the key after it is still found.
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
    // The payloads given are as long as their headers say, so it is the length itself that is
    // wrong for the kind. For the length past the bound the header alone must be enough, without
    // waiting for 65535 bytes.
    const Malformed cases[] = {
        { "a key of three bytes", std::string("K\x03\x00\x01\x02\x03", 6) },
        { "a short frame", std::string("F\x10\x00", 3) + std::string(16, ' ') },
        { "a length past the bound", std::string("X\xFF\xFF", 3) },
        { "a shell request with a payload", std::string("S\x01\x00x", 4) },
        { "changes without a screen header", std::string("C\x02\x00\x00\x00", 5) },
        { "a refusal longer than a line", std::string("R\x00\x01", 3) + std::string(256, 'x') },
    };
    for (const auto& c : cases) {
        MessageReader reader;
        reader.feed(c.bytes);
        EXPECT_FALSE(reader.next()) << c.name;
        EXPECT_TRUE(reader.broken()) << c.name;
        // Even a well-formed message is not delivered now: after a bad length there is no telling
        // where the next message starts.
        reader.feed(encode_key_message('q'));
        EXPECT_FALSE(reader.next()) << c.name << ": nothing more is read";
    }
    // The decoders check the payload size themselves and do not count on the reader having done
    // so.
    EXPECT_FALSE(decode_frame_payload("short"));
    EXPECT_FALSE(decode_key_payload("x"));
}

} // namespace
