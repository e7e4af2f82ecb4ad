// Encoding and reading the monitor's messages.
#include "platform/monitor_protocol.h"

#include <algorithm>

namespace platform {

namespace {

std::size_t expected_payload(std::uint8_t kind)
{
    switch (static_cast<MessageKind>(kind)) {
    case MessageKind::FRAME:
        return FRAME_PAYLOAD_BYTES;
    case MessageKind::KEY:
        return KEY_PAYLOAD_BYTES;
    case MessageKind::SHELL:
    case MessageKind::SHELL_ENDED:
        return 0;
    }
    return SIZE_MAX; // a kind of a later version: any length
}

} // namespace

std::string encode_message(MessageKind kind, std::string_view payload)
{
    std::string bytes;
    bytes.reserve(MESSAGE_HEADER_BYTES + payload.size());
    bytes += static_cast<char>(kind);
    bytes += static_cast<char>(payload.size() & 0xFF);
    bytes += static_cast<char>((payload.size() >> 8) & 0xFF);
    bytes += payload;
    return bytes;
}

std::string encode_frame_message(const Frame& frame, std::uint8_t bells)
{
    std::string payload;
    payload.reserve(FRAME_PAYLOAD_BYTES);
    payload += static_cast<char>(frame.cursor_row);
    payload += static_cast<char>(frame.cursor_column);
    payload += static_cast<char>(bells);
    for (const Cell& cell : frame.cells) {
        payload += static_cast<char>(cell.character);
        payload += static_cast<char>(cell.attribute);
    }
    return encode_message(MessageKind::FRAME, payload);
}

std::string encode_key_message(std::uint16_t key)
{
    const char payload[] = { static_cast<char>(key & 0xFF), static_cast<char>(key >> 8) };
    return encode_message(MessageKind::KEY, std::string_view(payload, sizeof payload));
}

std::optional<DecodedFrame> decode_frame_payload(std::string_view payload)
{
    if (payload.size() != FRAME_PAYLOAD_BYTES)
        return std::nullopt;
    DecodedFrame decoded;
    decoded.frame.cursor_row = std::min<int>(static_cast<std::uint8_t>(payload[0]), SCREEN_ROWS - 1);
    decoded.frame.cursor_column = std::min<int>(static_cast<std::uint8_t>(payload[1]), SCREEN_COLUMNS - 1);
    decoded.bells = static_cast<std::uint8_t>(payload[2]);
    for (std::size_t i = 0; i < decoded.frame.cells.size(); ++i) {
        decoded.frame.cells[i].character = static_cast<std::uint8_t>(payload[3 + 2 * i]);
        decoded.frame.cells[i].attribute = static_cast<std::uint8_t>(payload[4 + 2 * i]);
    }
    return decoded;
}

std::optional<std::uint16_t> decode_key_payload(std::string_view payload)
{
    if (payload.size() != KEY_PAYLOAD_BYTES)
        return std::nullopt;
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(payload[0]) | (static_cast<std::uint8_t>(payload[1]) << 8));
}

void MessageReader::feed(std::string_view bytes)
{
    if (broken_)
        return;
    // What was read already is dropped before the buffer grows, so it holds one message at most
    // and a few bytes of the next.
    if (consumed_ > 0) {
        buffered_.erase(0, consumed_);
        consumed_ = 0;
    }
    buffered_ += bytes;
}

std::optional<Message> MessageReader::next()
{
    if (broken_)
        return std::nullopt;
    const std::string_view unread = std::string_view(buffered_).substr(consumed_);
    if (unread.size() < MESSAGE_HEADER_BYTES)
        return std::nullopt;
    const auto kind = static_cast<std::uint8_t>(unread[0]);
    const std::size_t length = static_cast<std::uint8_t>(unread[1])
        | (static_cast<std::size_t>(static_cast<std::uint8_t>(unread[2])) << 8);
    const std::size_t expected = expected_payload(kind);
    if (length > MAX_MESSAGE_PAYLOAD || (expected != SIZE_MAX && length != expected)) {
        broken_ = true;
        buffered_.clear();
        consumed_ = 0;
        return std::nullopt;
    }
    if (unread.size() < MESSAGE_HEADER_BYTES + length)
        return std::nullopt;
    Message message { kind, std::string(unread.substr(MESSAGE_HEADER_BYTES, length)) };
    consumed_ += MESSAGE_HEADER_BYTES + length;
    return message;
}

} // namespace platform
