// What a fuzz target finds wrong ends the run at once, so that the fuzzer keeps the input.
#pragma once

#include <cstdlib>

namespace fuzz {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzz
