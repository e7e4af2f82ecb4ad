// Arbitrary bytes through the UTF-8 line codec, whole and in pieces, both ways. The pieces
// must give what the whole gives; what is sent is well-formed UTF-8 that reads back as the
// door's bytes with a cursor home after each clear screen; what is read is never longer than
// what arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drivers/utf8_codec.h"
#include "fuzz_check.h"
#include "platform/cp437.h"

using fuzz::check;

namespace {

template<typename Step> std::string in_pieces(std::string_view input, Step step)
{
    std::string out;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t length
            = std::min<std::size_t>(1 + static_cast<std::uint8_t>(input[at]) % 5, input.size() - at);
        step(input.substr(at, length), out);
        at += length;
    }
    return out;
}

bool well_formed_utf8(std::string_view text)
{
    platform::Utf8Decoder decoder;
    for (const char character : text) {
        const std::optional<char32_t> code_point = decoder.feed(static_cast<std::uint8_t>(character));
        if (code_point && *code_point == platform::UNICODE_REPLACEMENT_CHARACTER)
            return false;
    }
    return !decoder.in_sequence();
}

std::string with_homes_after_clears(std::string_view text)
{
    constexpr std::string_view clear = "\x1b[2J";
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        out += text[at];
        if (text.substr(0, at + 1).ends_with(clear))
            out += "\x1b[H";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(data, data + size);

    drivers::Utf8Codec whole_encoder;
    std::string sent;
    whole_encoder.encode(input, sent);
    drivers::Utf8Codec piece_encoder;
    check(in_pieces(input, [&](std::string_view piece, std::string& out) {
        piece_encoder.encode(piece, out);
    }) == sent);
    check(well_formed_utf8(sent));
    drivers::Utf8Codec reader;
    std::string read_back;
    reader.decode(sent, read_back);
    check(read_back == with_homes_after_clears(input));

    drivers::Utf8Codec whole_decoder;
    std::string received;
    whole_decoder.decode(input, received);
    drivers::Utf8Codec piece_decoder;
    check(in_pieces(input, [&](std::string_view piece, std::string& out) {
        piece_decoder.decode(piece, out);
    }) == received);
    check(received.size() <= size);
    return 0;
}
