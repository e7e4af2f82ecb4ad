// The codecs between the serial driver's rings and its device, when the sysop asked for them:
// the rings hold the door's code page 437 bytes as on any other line, and what has left the
// transmit ring waits here in the line's own form (telnet, UTF-8) until the device takes it
// (an encoded burst can be larger than one write takes).
#include "drivers/line_choice.h"
#include "drivers/serial_parts.h"
#include "drivers/telnet_codec.h"
#include "drivers/utf8_codec.h"
#include "platform/process_state.h"

#include <optional>
#include <utility>

namespace drivers {

namespace {

struct LineCodecs {
    std::optional<TelnetCodec> telnet;
    std::optional<Utf8Codec> utf8;
    std::string encoded;
};

LineCodecs& codecs()
{
    static platform::ProcessState<LineCodecs>& state
        = platform::lasting_state<LineCodecs>(platform::ResetStage::session);
    return *state;
}

} // namespace

void set_up_codecs()
{
    auto& state = codecs();
    state.encoded.clear();
    state.telnet.reset();
    state.utf8.reset();
    if (line_choice.utf8)
        state.utf8.emplace();
    if (line_choice.telnet) {
        state.telnet.emplace();
        state.telnet->start(state.encoded);
        if (line_device())
            send_encoded();
    }
}

void drop_codecs()
{
    codecs() = LineCodecs {};
}

bool codecs_on()
{
    return codecs().telnet || codecs().utf8;
}

bool encoded_output_waiting()
{
    return !codecs().encoded.empty();
}

void forget_encoded_output()
{
    codecs().encoded.clear();
}

void encode_for_line(std::string_view bytes)
{
    auto& state = codecs();
    std::string translated;
    if (state.utf8) {
        state.utf8->encode(bytes, translated);
        bytes = translated;
    }
    if (state.telnet)
        TelnetCodec::encode(bytes, state.encoded);
    else
        state.encoded.append(bytes);
}

std::size_t send_encoded()
{
    auto& state = codecs();
    LineDevice* device = line_device();
    std::size_t written = 0;
    while (!state.encoded.empty()) {
        std::size_t sent = device->write_some(
            reinterpret_cast<const std::uint8_t*>(state.encoded.data()), state.encoded.size());
        if (sent == 0)
            break;
        state.encoded.erase(0, sent);
        written += sent;
    }
    return written;
}

std::string decode_from_line(std::string_view raw)
{
    auto& state = codecs();
    std::string data;
    if (state.telnet) {
        std::string replies;
        state.telnet->decode(raw, data, replies);
        if (!replies.empty()) {
            // The answers go out after what was encoded before, never inside it.
            state.encoded += replies;
            send_encoded();
        }
    } else {
        data.assign(raw);
    }
    if (state.utf8) {
        std::string translated;
        state.utf8->decode(data, translated);
        data = std::move(translated);
    }
    return data;
}

} // namespace drivers
