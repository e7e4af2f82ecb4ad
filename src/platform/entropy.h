// The operating system's entropy: random bytes for seeding, from getrandom or, where the call
// is missing (old kernels, some sandboxes), from /dev/urandom.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills `buffer` with `length` random bytes; false when neither source gives the whole buffer.
bool read_entropy(unsigned char* buffer, std::size_t length);

// This process's id: with the finest clocks, a weak stand-in where the system has no entropy.
std::uint64_t process_id();

} // namespace platform
