// Writing to a descriptor: all of a text, retrying where a signal cut the write short, or only
// what a non-blocking descriptor takes now, so that a full terminal never blocks the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Every byte, unless the descriptor fails (a full non-blocking descriptor counts as failed).
bool write_all(int fd, std::string_view bytes);

// What the descriptor takes without waiting: the number of bytes written (0 when it is full), or
// -1 when it failed.
std::ptrdiff_t write_available(int fd, std::string_view bytes);

// One positioned write of the bytes at `offset`, without moving the file position: the count
// written, or -1 with errno.
std::ptrdiff_t write_once_at(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset);

} // namespace platform
