// Atomic whole-file rewrites.
#include "platform/atomic_file.h"

#include "platform/descriptor_output.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool replace_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // The replacement keeps the old file's permissions, or gets the usual ones for a new file.
    struct stat old {};
    mode_t mode = 0644;
    if (stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    fchmod(fd, mode);
    bool ok = write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::size_t limit)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
            if (bytes.size() >= limit) {
                bytes.resize(limit);
                break;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0) {
            close(fd);
            return std::nullopt;
        } else {
            break;
        }
    }
    close(fd);
    return bytes;
}

} // namespace platform
