// The messages between a session and the sysop's monitor on its UNIX-domain socket: the local
// screen from the session, the sysop's keys and the end of the sysop's shell from the monitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/frame.h"

namespace platform {

// Every message is one byte of kind, two bytes of payload length (little-endian) and the
// payload. A stream socket keeps them in order; either side reads them back from whatever
// pieces the socket delivers.
//
// Session to monitor:
//   FRAME   the whole local screen: cursor row, cursor column (0-based), a bell count since the
//           last frame, then 25 x 80 cells of (CP437 character, PC attribute), row by row.
//           Always whole, so a monitor that fell behind is right again with the next one.
//   SHELL   the sysop pressed F5 at this monitor: it lends its terminal to the sysop's shell
//           and answers SHELL_ENDED when the shell is over. No payload.
// Monitor to session:
//   KEY     a key of the local keyboard: the PC key code (a character code, or scan code x 256)
//           as two bytes, little-endian.
//   SHELL_ENDED  no payload.
// The end of the session is the end of the stream. A message of a kind the reader does not
// know is skipped by its length; a known kind with the wrong length, or a length past
// MAX_MESSAGE_PAYLOAD, makes the stream unreadable and the reader gives up on it.
enum class MessageKind : std::uint8_t {
    FRAME = 'F',
    SHELL = 'S',
    KEY = 'K',
    SHELL_ENDED = 'E',
};

inline constexpr std::size_t MESSAGE_HEADER_BYTES = 3;
inline constexpr std::size_t FRAME_PAYLOAD_BYTES = 3 + SCREEN_ROWS * SCREEN_COLUMNS * 2;
inline constexpr std::size_t KEY_PAYLOAD_BYTES = 2;
inline constexpr std::size_t MAX_MESSAGE_PAYLOAD = 8192;

struct Message {
    std::uint8_t kind = 0;
    std::string payload;
};

std::string encode_message(MessageKind kind, std::string_view payload = {});
std::string encode_frame_message(const Frame& frame, std::uint8_t bells);
std::string encode_key_message(std::uint16_t key);

// Null when the payload is not a frame's; a cursor off the screen is brought onto it.
struct DecodedFrame {
    Frame frame;
    std::uint8_t bells = 0;
};
std::optional<DecodedFrame> decode_frame_payload(std::string_view payload);
std::optional<std::uint16_t> decode_key_payload(std::string_view payload);

// Collects the bytes of a stream and hands back its messages whole.
class MessageReader {
public:
    void feed(std::string_view bytes);
    // The next whole message, if one has arrived.
    std::optional<Message> next();
    // The stream broke the framing rules; nothing more is read from it.
    bool broken() const { return broken_; }

private:
    std::string buffered_;
    std::size_t consumed_ = 0;
    bool broken_ = false;
};

} // namespace platform
