// Arbitrary bytes from the sysop's terminal through the key decoder, with the pause that ends a
// pending sequence coming at places the input chooses. Every key must be a character code or a
// scan code x 256, the decoder may never give more keys than it was given bytes, a pause must
// leave nothing pending, and whatever came before, a clean key afterwards must come through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_check.h"
#include "platform/key_decoder.h"
#include "platform/pc_keys.h"

using fuzz::check;

namespace {

constexpr std::uint8_t PAUSE_MARK = 0xFE;

} // namespace

// The first byte says whether the byte 0xFE stands for a pause (and is not fed) or is fed as
// itself; the rest is what the terminal sent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool marks_pauses = (data[0] & 0x01) != 0;
    platform::KeyDecoder decoder;
    std::vector<std::uint16_t> keys;
    std::size_t bytes_fed = 0;
    for (std::size_t index = 1; index < size; ++index) {
        const std::size_t keys_before = keys.size();
        if (marks_pauses && data[index] == PAUSE_MARK) {
            decoder.flush_pending(keys);
            check(!decoder.has_pending());
        } else {
            decoder.feed(data[index], keys);
            ++bytes_fed;
        }
        check(keys.size() <= bytes_fed);
        for (std::size_t key = keys_before; key < keys.size(); ++key)
            check(keys[key] != 0 && (keys[key] < 0x100 || (keys[key] & 0xFF) == 0));
    }
    decoder.flush_pending(keys);
    check(!decoder.has_pending());
    check(keys.size() <= bytes_fed);

    // Afterwards the decoder is as good as new.
    std::vector<std::uint16_t> after;
    for (std::uint8_t byte :
        { std::uint8_t { 0x1B }, std::uint8_t { '[' }, std::uint8_t { 'A' }, std::uint8_t { 'z' } })
        decoder.feed(byte, after);
    check(after == std::vector<std::uint16_t> { platform::KEY_UP, 'z' });
    check(!decoder.has_pending());
    return 0;
}
