// A descriptor that closes itself, the standard descriptors by name, and what kind of thing an
// inherited descriptor is.
#pragma once

namespace platform {

inline constexpr int STANDARD_INPUT = 0;
inline constexpr int STANDARD_OUTPUT = 1;

// Closes a descriptor that no object owns; a negative one is left alone.
void close_descriptor(int fd);

// Closes its descriptor when it goes, unless the descriptor has been released.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(other.release())
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor on; the object no longer closes it.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// True when the descriptor is open in this process and is a socket.
bool is_open_socket(int fd);
// True when the descriptor is the far side of a pseudo-terminal (a pty slave), as a BBS that
// relays a door's output from the master gives it.
bool is_pseudo_terminal(int fd);

} // namespace platform
