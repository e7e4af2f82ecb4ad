// Reading from a descriptor: what has arrived in one read, or a stretch of a file from a given
// offset without moving the file position.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// One read of up to `capacity` bytes: the count (0 at the end of the input), or -1 with errno.
std::ptrdiff_t read_some(int fd, void* buffer, std::size_t capacity);

// Reads up to `size` bytes from `offset`, retrying where a signal cut a read short; the count
// read, which is short when the file ends early or a read fails.
std::size_t read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset);

} // namespace platform
