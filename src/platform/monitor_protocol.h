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
//           last frame, then 25 x 80 cells of (CP437 character, PC attribute), row by row. The
//           first screen a monitor is sent, and any screen whose changes would take more.
//   CHANGES the cells that changed since the screen sent before: cursor row, cursor column and
//           bell count as in FRAME, then runs of (row, first column, cell count, that many
//           cells), each inside one row. A monitor that has no screen yet cannot apply them.
//   SHELL   the sysop pressed F5 at this monitor: it lends its terminal to the sysop's shell
//           and answers SHELL_ENDED when the shell is over. No payload.
//   REFUSED the session takes no more monitors: a line of text for the sysop; the connection
//           closes after it.
// Monitor to session:
//   KEY     a key of the local keyboard: the PC key code (a character code, or scan code x 256)
//           as two bytes, little-endian.
//   SHELL_ENDED  no payload.
// The end of the session is the end of the stream. A message of a kind the reader does not
// know is skipped by its length; a known kind with a length it cannot have, or a length past
// MAX_MESSAGE_PAYLOAD, makes the stream unreadable and the reader gives up on it.
enum class MessageKind : std::uint8_t {
    FRAME = 'F',
    CHANGES = 'C',
    SHELL = 'S',
    REFUSED = 'R',
    KEY = 'K',
    SHELL_ENDED = 'E',
};

inline constexpr std::size_t MESSAGE_HEADER_BYTES = 3;
inline constexpr std::size_t SCREEN_HEADER_BYTES = 3; // cursor row, cursor column, bells
inline constexpr std::size_t FRAME_PAYLOAD_BYTES = SCREEN_HEADER_BYTES + SCREEN_ROWS * SCREEN_COLUMNS * 2;
inline constexpr std::size_t RUN_HEADER_BYTES = 3; // row, first column, cell count
inline constexpr std::size_t KEY_PAYLOAD_BYTES = 2;
inline constexpr std::size_t MAX_REFUSAL_BYTES = 255;
inline constexpr std::size_t MAX_MESSAGE_PAYLOAD = 8192;

struct Message {
    std::uint8_t kind = 0;
    std::string payload;
};

std::string encode_message(MessageKind kind, std::string_view payload = {});
std::string encode_frame_message(const Frame& frame, std::uint8_t bells);
// The message that takes a monitor showing `previous` to `current`: CHANGES, or FRAME when the
// changes would be as long as the whole screen.
std::string encode_screen_update(const Frame& previous, const Frame& current, std::uint8_t bells);
std::string encode_key_message(std::uint16_t key);

// Null when the payload is not a frame's; a cursor off the screen is brought onto it.
struct DecodedFrame {
    Frame frame;
    std::uint8_t bells = 0;
};
std::optional<DecodedFrame> decode_frame_payload(std::string_view payload);
// `shown` with the changes of a CHANGES payload applied; null, and nothing applied, when a run
// leaves its row or the payload ends inside one.
std::optional<DecodedFrame> apply_changes_payload(const Frame& shown, std::string_view payload);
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
