// Arbitrary bytes from a caller on a raw telnet connection, read whole and in pieces. The
// pieces must give the same data and the same answers as the whole; the data is never longer
// than the input, the answers are whole negotiations, never more than the input asked for;
// and whatever the door sends comes back through the filter unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drivers/telnet_codec.h"
#include "fuzz_check.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(data, data + size);

    drivers::TelnetCodec whole;
    std::string opening;
    whole.start(opening);
    std::string whole_data;
    std::string whole_replies;
    whole.decode(input, whole_data, whole_replies);

    // Pieces of 1 to 8 bytes, their lengths taken from the input itself.
    drivers::TelnetCodec pieces;
    std::string ignored;
    pieces.start(ignored);
    std::string pieces_data;
    std::string pieces_replies;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(1 + data[at] % 8, size - at);
        pieces.decode(std::string_view(input).substr(at, length), pieces_data, pieces_replies);
        at += length;
    }
    check(pieces_data == whole_data && pieces_replies == whole_replies);
    check(whole_data.size() <= size);
    check(whole_replies.size() % 3 == 0 && whole_replies.size() <= size);
    for (std::size_t at = 0; at < whole_replies.size(); at += 3) {
        check(static_cast<std::uint8_t>(whole_replies[at]) == drivers::telnet::IAC);
        check(static_cast<std::uint8_t>(whole_replies[at + 1]) >= drivers::telnet::WILL);
    }

    std::string sent;
    drivers::TelnetCodec::encode(input, sent);
    drivers::TelnetCodec receiver;
    std::string received;
    std::string replies;
    receiver.decode(sent, received, replies);
    check(received == input && replies.empty());
    return 0;
}
