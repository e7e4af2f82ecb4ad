// Opening and reading a drop file as the readers need it: the file's size, and a whole read
// from the first byte. The descriptor is a platform::FileDescriptor, handed on to the door
// record when the file is written back at close.
#pragma once

#include <cstddef>
#include <string>

namespace door {

// Opens without blocking, so that a drop-file path naming a pipe cannot hang the door, and
// without passing the descriptor to programs the door starts (the sysop's shell).
int open_drop_file(const char* path, bool for_update);

// The size of a regular file; 0 for anything else (a pipe, a device), which then reads as
// holding nothing.
std::size_t drop_file_size(int descriptor);

// Reads up to `size` bytes from offset 0 without moving the file position; the count read,
// which is short when the file ends early or a read fails.
std::size_t read_from_start(int descriptor, void* buffer, std::size_t size);

// A text drop file read whole, at most `limit` bytes: 0, or the readers' codes 1 (cannot open),
// 2 (nothing read) and 9 (out of memory).
int read_text_drop_file_bytes(const std::string& path, std::size_t limit, std::string& text);

} // namespace door
