// Entropy from the operating system.
#include "platform/entropy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

namespace {

bool read_all(int descriptor, unsigned char* buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(descriptor, buffer + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        // The input ending early is a failure here, since the caller needs the full length.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

bool read_entropy(unsigned char* buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        // getrandom may give fewer bytes than asked for, so the loop goes on from where it
        // stopped.
        const ssize_t got = ::getrandom(buffer + done, length - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // A length of zero succeeds here without any system call.
    if (done == length)
        return true;

    const int descriptor = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // Bytes already obtained are kept and only the rest comes from the device: with 8 of 32
    // filled, it reads 24. On false the buffer may be partly filled.
    const bool complete = read_all(descriptor, buffer + done, length - done);
    ::close(descriptor);
    return complete;
}

std::uint64_t process_id()
{
    return static_cast<std::uint64_t>(::getpid());
}

} // namespace platform
