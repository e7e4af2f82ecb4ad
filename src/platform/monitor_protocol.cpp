// Encoding and reading the monitor's messages.
#include "platform/monitor_protocol.h"

#include <algorithm>

namespace platform {

namespace {

// The lengths a payload of each known kind may have.
struct PayloadLengths {
    std::size_t least = 0;
    // These defaults are what payload_lengths returns for a kind it does not know, so such a
    // message is bound only by the overall limit.
    std::size_t most = MAX_MESSAGE_PAYLOAD;
};

PayloadLengths payload_lengths(std::uint8_t kind)
{
    switch (static_cast<MessageKind>(kind)) {
    case MessageKind::FRAME:
        return { FRAME_PAYLOAD_BYTES, FRAME_PAYLOAD_BYTES };
    case MessageKind::CHANGES:
        // The screen header alone is a full message: the cursor moved or a bell rang and no cell
        // changed.
        return { SCREEN_HEADER_BYTES, MAX_MESSAGE_PAYLOAD };
    case MessageKind::REFUSED:
        return { 0, MAX_REFUSAL_BYTES };
    case MessageKind::KEY:
        return { KEY_PAYLOAD_BYTES, KEY_PAYLOAD_BYTES };
    case MessageKind::SHELL:
    case MessageKind::SHELL_ENDED:
        return { 0, 0 };
    }
    return {}; // a kind of a later version: any length
}

// Row, column and bell count take one byte each, in the order read_screen_header takes them back.
void append_screen_header(std::string& payload, const Frame& frame, std::uint8_t bells)
{
    payload += static_cast<char>(frame.cursor_row);
    payload += static_cast<char>(frame.cursor_column);
    payload += static_cast<char>(bells);
}

void append_cells(std::string& payload, const Cell* cells, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        payload += static_cast<char>(cells[i].character);
        payload += static_cast<char>(cells[i].attribute);
    }
}

// Indexes the first three bytes unchecked, so both callers test the payload's size first.
void read_screen_header(std::string_view payload, DecodedFrame& decoded)
{
    // The cast to unsigned comes before the clamp: where char is signed, a byte of 0xFF would
    // otherwise be -1 and pass std::min as a negative row. As 255 it becomes 24, the last row.
    decoded.frame.cursor_row = std::min<int>(static_cast<std::uint8_t>(payload[0]), SCREEN_ROWS - 1);
    decoded.frame.cursor_column = std::min<int>(static_cast<std::uint8_t>(payload[1]), SCREEN_COLUMNS - 1);
    decoded.bells = static_cast<std::uint8_t>(payload[2]);
}

// The runs of one row: a run goes on over a single unchanged cell (two bytes) rather than end
// and start again (three bytes of header).
void append_row_changes(std::string& payload, const Frame& previous, const Frame& current, int row)
{
    const Cell* before = &previous.cells[static_cast<std::size_t>(row * SCREEN_COLUMNS)];
    const Cell* after = &current.cells[static_cast<std::size_t>(row * SCREEN_COLUMNS)];
    int column = 0;
    while (column < SCREEN_COLUMNS) {
        if (before[column] == after[column]) {
            ++column;
            continue;
        }
        const int first = column;
        int last = column; // the last changed cell of the run
        // The limit moves along with `last`. With columns 5 and 7 changed, the run covers 5 to 7
        // and takes 3 + 6 = 9 bytes, where two runs would take 10. With 5 and 8 changed, the scan
        // stops after 7 and two runs (10 bytes) beat one of four cells (11).
        for (int next = column + 1; next < SCREEN_COLUMNS && next <= last + 2; ++next)
            if (!(before[next] == after[next]))
                last = next;
        const int count = last - first + 1;
        payload += static_cast<char>(row);
        payload += static_cast<char>(first);
        payload += static_cast<char>(count);
        append_cells(payload, after + first, static_cast<std::size_t>(count));
        column = last + 1;
    }
}

} // namespace

// The length goes out low byte first in 16 bits: a payload of 4003 bytes (0x0FA3) is announced as
// A3 0F. A payload must fit that field, or the reader would look for the next message in the
// middle of this one.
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
    append_screen_header(payload, frame, bells);
    append_cells(payload, frame.cells.data(), frame.cells.size());
    return encode_message(MessageKind::FRAME, payload);
}

// `previous` must be the frame the receiver now shows, since unchanged cells are left out and keep
// what they hold there. The header is sent even when the two frames are equal.
std::string encode_screen_update(const Frame& previous, const Frame& current, std::uint8_t bells)
{
    std::string payload;
    append_screen_header(payload, current, bells);
    for (int row = 0; row < SCREEN_ROWS; ++row)
        append_row_changes(payload, previous, current, row);
    // Run headers can make the changes larger than the picture: with every cell different, each
    // row takes 3 + 160 bytes, 4078 in all with the screen header, against 4003 for the whole
    // frame.
    if (payload.size() >= FRAME_PAYLOAD_BYTES)
        return encode_frame_message(current, bells);
    return encode_message(MessageKind::CHANGES, payload);
}

std::string encode_key_message(std::uint16_t key)
{
    const char payload[] = { static_cast<char>(key & 0xFF), static_cast<char>(key >> 8) };
    // The size is given explicitly because a key code may contain a zero byte: 18432 (0x4800) is
    // sent as 00 48.
    return encode_message(MessageKind::KEY, std::string_view(payload, sizeof payload));
}

std::optional<DecodedFrame> decode_frame_payload(std::string_view payload)
{
    if (payload.size() != FRAME_PAYLOAD_BYTES)
        return std::nullopt;
    DecodedFrame decoded;
    read_screen_header(payload, decoded);
    for (std::size_t i = 0; i < decoded.frame.cells.size(); ++i) {
        // Cells follow the three header bytes row by row, two bytes each: row 1, column 0 is cell
        // 80, at bytes 163 and 164.
        decoded.frame.cells[i].character = static_cast<std::uint8_t>(payload[3 + 2 * i]);
        decoded.frame.cells[i].attribute = static_cast<std::uint8_t>(payload[4 + 2 * i]);
    }
    return decoded;
}

// Works on a copy of `shown`, so a malformed run anywhere gives nullopt and leaves the caller's
// frame without half of the changes.
std::optional<DecodedFrame> apply_changes_payload(const Frame& shown, std::string_view payload)
{
    if (payload.size() < SCREEN_HEADER_BYTES)
        return std::nullopt;
    DecodedFrame decoded { shown, 0 };
    read_screen_header(payload, decoded);
    std::size_t at = SCREEN_HEADER_BYTES;
    while (at < payload.size()) {
        if (payload.size() - at < RUN_HEADER_BYTES)
            return std::nullopt;
        const int row = static_cast<std::uint8_t>(payload[at]);
        const int first = static_cast<std::uint8_t>(payload[at + 1]);
        const int count = static_cast<std::uint8_t>(payload[at + 2]);
        at += RUN_HEADER_BYTES;
        // Everything is checked before the cells are written, because Frame::at checks no bounds.
        // A run from column 78 may have two cells, not three.
        if (row >= SCREEN_ROWS || first >= SCREEN_COLUMNS || count == 0 || count > SCREEN_COLUMNS - first
            || payload.size() - at < static_cast<std::size_t>(count) * 2)
            return std::nullopt;
        for (int column = first; column < first + count; ++column) {
            decoded.frame.at(row, column)
                = Cell { static_cast<std::uint8_t>(payload[at]), static_cast<std::uint8_t>(payload[at + 1]) };
            at += 2;
        }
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
    // Once next() has met a bad length, further bytes are ignored.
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

// One feed may complete several messages, so call this until it returns nullopt. That means either
// that more bytes are needed or that the stream is broken.
std::optional<Message> MessageReader::next()
{
    if (broken_)
        return std::nullopt;
    const std::string_view unread = std::string_view(buffered_).substr(consumed_);
    // Nothing is consumed while a message is incomplete; its header is read again on the next
    // call.
    if (unread.size() < MESSAGE_HEADER_BYTES)
        return std::nullopt;
    const auto kind = static_cast<std::uint8_t>(unread[0]);
    const std::size_t length = static_cast<std::uint8_t>(unread[1])
        | (static_cast<std::size_t>(static_cast<std::uint8_t>(unread[2])) << 8);
    const PayloadLengths allowed = payload_lengths(kind);
    // The length is judged from the header alone, before the payload has arrived. A wrong one ends
    // the reading for good, since without it the start of the next message cannot be found.
    if (length > MAX_MESSAGE_PAYLOAD || length < allowed.least || length > allowed.most) {
        broken_ = true;
        buffered_.clear();
        consumed_ = 0;
        return std::nullopt;
    }
    if (unread.size() < MESSAGE_HEADER_BYTES + length)
        return std::nullopt;
    // The payload is copied out, so the message stays valid when a later feed erases these bytes
    // from the buffer.
    Message message { kind, std::string(unread.substr(MESSAGE_HEADER_BYTES, length)) };
    consumed_ += MESSAGE_HEADER_BYTES + length;
    return message;
}

} // namespace platform
