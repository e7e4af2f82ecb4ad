// Opening and reading drop files on the operating system's descriptors.
#include "door/drop_file_io.h"

#include "platform/descriptor_input.h"
#include "platform/file_descriptor.h"
#include "platform/file_open.h"

#include <algorithm>
#include <memory>
#include <new>

namespace door {

int open_drop_file(const char* path, bool for_update)
{
    return platform::open_without_blocking(path, for_update);
}

std::size_t drop_file_size(int descriptor)
{
    return platform::regular_file_size(descriptor);
}

std::size_t read_from_start(int descriptor, void* buffer, std::size_t size)
{
    return platform::read_at(descriptor, buffer, size, 0);
}

int read_text_drop_file_bytes(const std::string& path, std::size_t limit, std::string& text)
{
    platform::FileDescriptor file(open_drop_file(path.c_str(), false));
    if (!file.valid())
        return 1;
    // A file longer than the limit is cut without an error: with a limit of 65536, one of 70000
    // bytes gives its first 65536.
    const std::size_t length = std::min(drop_file_size(file.get()), limit);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[length + 1]);
    if (!bytes)
        return 9;
    const std::size_t read = read_from_start(file.get(), bytes.get(), length);
    // A pipe or device has size 0 and so ends here too, like an empty file or a failed read; text
    // keeps what it held.
    if (read == 0)
        return 2;
    // Only the bytes really read are copied, since the rest of the buffer is uninitialised after a
    // short read.
    text.assign(bytes.get(), read);
    return 0;
}

} // namespace door
