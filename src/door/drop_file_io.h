// Opening and reading a drop file as the readers need it: a descriptor that closes itself
// unless it is handed on, the file's size, and a whole read from the first byte.
#pragma once

#include <cstddef>
#include <string>

namespace door {

// An open drop file, closed when the object goes unless its descriptor has been released.
class DropFileDescriptor {
public:
    explicit DropFileDescriptor(int descriptor)
        : descriptor_(descriptor)
    {
    }
    ~DropFileDescriptor();
    DropFileDescriptor(const DropFileDescriptor&) = delete;
    DropFileDescriptor& operator=(const DropFileDescriptor&) = delete;

    bool is_open() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }
    // Hands the descriptor on; the object no longer closes it.
    int release();

private:
    int descriptor_ = -1;
};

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
