// The stream line device.
#include "platform/stream_line.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Moves bytes over an input and an output descriptor, which may be the same one, and remembers
// when the other end has gone. Opening saves flags and terminal settings; closing puts them back
// but leaves the descriptors open for their owner. End of file, a hang-up error or a poll that
// reports one sets peer_gone_, which stays set until the next open and makes reads and writes
// return 0 without a system call.
void StreamLine::open(int input_fd, int output_fd)
{
    close();
    input_fd_ = input_fd;
    output_fd_ = output_fd;
    peer_gone_ = false;
    // A BBS hands the door a pty in cooked mode; the door wants every byte as it comes and
    // every byte it sends to arrive as sent.
    input_mode_.enter_raw(input_fd);
    if (output_fd != input_fd)
        output_mode_.enter_raw(output_fd);
    saved_input_flags_ = fcntl(input_fd, F_GETFL);
    if (saved_input_flags_ >= 0)
        fcntl(input_fd, F_SETFL, saved_input_flags_ | O_NONBLOCK);
    if (output_fd != input_fd) {
        saved_output_flags_ = fcntl(output_fd, F_GETFL);
        if (saved_output_flags_ >= 0)
            fcntl(output_fd, F_SETFL, saved_output_flags_ | O_NONBLOCK);
    }
}

void StreamLine::close()
{
    // The input descriptor doubles as the open mark, so a second close, or the destructor after
    // one, does nothing.
    if (input_fd_ < 0)
        return;
    if (saved_input_flags_ >= 0)
        fcntl(input_fd_, F_SETFL, saved_input_flags_);
    if (output_fd_ != input_fd_ && saved_output_flags_ >= 0)
        fcntl(output_fd_, F_SETFL, saved_output_flags_);
    input_mode_.restore();
    output_mode_.restore();
    input_fd_ = output_fd_ = -1;
    saved_input_flags_ = saved_output_flags_ = -1;
}

bool StreamLine::probe_peer_gone()
{
    if (input_fd_ < 0 || peer_gone_)
        return peer_gone_;
    // POLLRDHUP is reported only when asked for, while POLLHUP, POLLERR and POLLNVAL come unasked.
    // Waiting data alone gives POLLIN, which does not count as a hang-up.
    pollfd ready { input_fd_, POLLIN | POLLRDHUP, 0 };
    if (poll(&ready, 1, 0) > 0 && (ready.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0)
        peer_gone_ = true;
    return peer_gone_;
}

namespace {

void let_go_of(int fd)
{
    struct stat status { };
    if (fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode)) {
        // Shutdown acts on the connection itself, so it ends even if another process holds a copy
        // of the socket.
        shutdown(fd, SHUT_RDWR);
        return;
    }
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return;
    dup2(null_fd, fd);
    ::close(null_fd);
}

} // namespace

void StreamLine::drop_connection()
{
    // Copied first because close() sets both members to -1. The settings must be restored before
    // let_go_of, which may point the number at /dev/null.
    int input_fd = input_fd_;
    int output_fd = output_fd_;
    close();
    if (input_fd >= 0)
        let_go_of(input_fd);
    if (output_fd >= 0 && output_fd != input_fd)
        let_go_of(output_fd);
    peer_gone_ = true;
}

bool StreamLine::is_hang_up_error(int error)
{
    return error == EIO || error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == EBADF
        || error == ESHUTDOWN;
}

std::size_t StreamLine::read_some(std::uint8_t* buffer, std::size_t capacity)
{
    // A zero capacity must stop here: read would return 0 for it, which below means end of file.
    if (input_fd_ < 0 || peer_gone_ || capacity == 0)
        return 0;
    for (;;) {
        ssize_t got = ::read(input_fd_, buffer, capacity);
        if (got > 0)
            return static_cast<std::size_t>(got);
        if (got == 0) {
            peer_gone_ = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        // EAGAIN is no hang-up error, so an empty line also returns 0 but leaves the peer present.
        if (is_hang_up_error(errno))
            peer_gone_ = true;
        return 0;
    }
}

std::size_t StreamLine::write_some(const std::uint8_t* bytes, std::size_t count)
{
    if (output_fd_ < 0 || peer_gone_ || count == 0)
        return 0;
    for (;;) {
        ssize_t sent = ::write(output_fd_, bytes, count);
        if (sent >= 0)
            return static_cast<std::size_t>(sent);
        if (errno == EINTR)
            continue;
        if (is_hang_up_error(errno))
            peer_gone_ = true;
        return 0;
    }
}

} // namespace platform
