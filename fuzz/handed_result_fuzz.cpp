// Arbitrary bytes as a session's handed result and as the outcome left for it: the readers must
// stay inside the bytes, and whatever they accept must write back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "tournament/handed_results.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (const auto result = tournament::HANDED_RESULT::decode(bytes))
        check(result->encode() == bytes);
    if (const auto outcome = tournament::RESULT_OUTCOME::decode(bytes))
        check(outcome->encode() == bytes);
    return 0;
}
