// Opening and reading drop files on the operating system's descriptors.
#include "door/drop_file_io.h"

#include <algorithm>
#include <memory>
#include <new>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace door {

DropFileDescriptor::~DropFileDescriptor()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

int DropFileDescriptor::release()
{
    int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

int open_drop_file(const char* path, bool for_update)
{
    int descriptor;
    do {
        descriptor = open(path, (for_update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

std::size_t drop_file_size(int descriptor)
{
    struct stat status { };
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return 0;
    return static_cast<std::size_t>(status.st_size);
}

std::size_t read_from_start(int descriptor, void* buffer, std::size_t size)
{
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t count = pread(descriptor, bytes + done, size - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

int read_text_drop_file_bytes(const std::string& path, std::size_t limit, std::string& text)
{
    DropFileDescriptor file(open_drop_file(path.c_str(), false));
    if (!file.is_open())
        return 1;
    const std::size_t length = std::min(drop_file_size(file.get()), limit);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[length + 1]);
    if (!bytes)
        return 9;
    const std::size_t read = read_from_start(file.get(), bytes.get(), length);
    if (read == 0)
        return 2;
    text.assign(bytes.get(), read);
    return 0;
}

} // namespace door
