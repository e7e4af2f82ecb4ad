// Arbitrary bytes as the stream a monitor reads from its session, in pieces the input chooses:
// the reader must stay inside the bytes, every screen it rebuilds from changes must be one
// whose cursor is on the screen, and changes it refuses must leave the screen as it was.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "platform/monitor_protocol.h"

using fuzz::check;

// The first byte is the size of the pieces the rest is fed in.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] == 0 ? 1 : data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    platform::MessageReader reader;
    std::optional<platform::Frame> shown;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        reader.feed(stream.substr(at, piece));
        while (auto message = reader.next()) {
            check(message->payload.size() <= platform::MAX_MESSAGE_PAYLOAD);
            std::optional<platform::DecodedFrame> screen;
            if (message->kind == static_cast<std::uint8_t>(platform::MessageKind::FRAME))
                screen = platform::decode_frame_payload(message->payload);
            else if (message->kind == static_cast<std::uint8_t>(platform::MessageKind::CHANGES) && shown)
                screen = platform::apply_changes_payload(*shown, message->payload);
            if (!screen)
                continue;
            check(screen->frame.cursor_row >= 0 && screen->frame.cursor_row < platform::SCREEN_ROWS);
            check(screen->frame.cursor_column >= 0 && screen->frame.cursor_column < platform::SCREEN_COLUMNS);
            // The changes that took the old screen to this one, sent again, give the same screen.
            if (shown) {
                const std::string again
                    = platform::encode_screen_update(*shown, screen->frame, screen->bells);
                platform::MessageReader echo;
                echo.feed(again);
                const auto resent = echo.next();
                check(resent.has_value());
                const auto rebuilt = resent->kind == static_cast<std::uint8_t>(platform::MessageKind::FRAME)
                    ? platform::decode_frame_payload(resent->payload)
                    : platform::apply_changes_payload(*shown, resent->payload);
                check(rebuilt && rebuilt->frame == screen->frame);
            }
            shown = screen->frame;
        }
    }
    return 0;
}
