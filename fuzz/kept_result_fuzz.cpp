// Arbitrary bytes as a session result kept for the next run: the reader must stay inside the
// bytes, accept only whole records with their check sum, and what it accepts must come through
// an encode and a decode unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "tournament/kept_results.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto result = tournament::decode_session_result(bytes);
    if (!result)
        return 0;
    check(size == tournament::SESSION_RESULT_SIZE);
    check(result->caller_name.size() < 26 && result->date_text.size() < 20);
    const auto again = tournament::encode_session_result(*result);
    const auto decoded = tournament::decode_session_result(again);
    check(decoded.has_value());
    check(decoded->caller_name == result->caller_name && decoded->bankroll == result->bankroll
        && decoded->date_text == result->date_text
        && decoded->tournament_status == result->tournament_status);
    return 0;
}
