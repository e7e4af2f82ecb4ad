// The UNIX-domain sockets: socket, bind, listen and accept with SO_PEERCRED, connect, and
// sends and reads with MSG_DONTWAIT.
#include "platform/unix_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

bool fill_address(std::string_view name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    return true;
}

// Made under a umask that leaves the owner alone with the file, so that it is never open to
// others, not even between the bind and a chmod.
int bind_private(int fd, const sockaddr_un& address)
{
    const mode_t saved_mask = umask(0177);
    const int result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_error = errno;
    umask(saved_mask);
    errno = bind_error;
    return result;
}

// Connections waiting to be accepted; more wait in their connect.
constexpr int LISTEN_BACKLOG = 8;

} // namespace

bool UnixListener::listen_at(std::string_view name, bool replace_existing)
{
    close_and_remove();
    sockaddr_un address;
    if (!fill_address(name, address))
        return false;
    SocketDescriptor made(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!made.valid())
        return false;
    int bound = bind_private(made.get(), address);
    if (bound != 0 && errno == EADDRINUSE && replace_existing) {
        struct stat existing { };
        if (lstat(address.sun_path, &existing) == 0 && S_ISSOCK(existing.st_mode)) {
            unlink(address.sun_path);
            bound = bind_private(made.get(), address);
        } else {
            errno = EADDRINUSE;
        }
    }
    if (bound != 0)
        return false;
    // The umask of the bind made the file 0600 already: no chmod, which would follow a link
    // that someone swapped in for the socket since. What is at the name now must be a socket,
    // looked at without following links, or the name is not ours.
    struct stat made_file { };
    if (lstat(address.sun_path, &made_file) != 0 || !S_ISSOCK(made_file.st_mode)) {
        errno = EEXIST;
        return false;
    }
    if (listen(made.get(), LISTEN_BACKLOG) != 0) {
        const int failure = errno;
        unlink(address.sun_path);
        errno = failure;
        return false;
    }
    std::memcpy(name_, address.sun_path, sizeof name_);
    device_ = made_file.st_dev;
    inode_ = made_file.st_ino;
    file_present_ = true;
    socket_ = std::move(made);
    return true;
}

AcceptResult UnixListener::accept_trusted_peer()
{
    while (socket_.valid()) {
        SocketDescriptor peer(accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!peer.valid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors or memory, the connection stays queued and the socket readable.
            return { {}, !(errno == EAGAIN || errno == EWOULDBLOCK) };
        }
        const auto credentials = peer_credentials(peer.get());
        if (credentials && (credentials->user_id == geteuid() || credentials->user_id == 0))
            return { std::move(peer), false };
    }
    return {};
}

void UnixListener::remove_file()
{
    if (!file_present_)
        return;
    file_present_ = false;
    struct stat now { };
    if (lstat(name_, &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
        unlink(name_);
}

void UnixListener::close_and_remove()
{
    remove_file();
    socket_.reset();
}

SocketDescriptor connect_unix(std::string_view name)
{
    sockaddr_un address;
    if (!fill_address(name, address))
        return {};
    SocketDescriptor made(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!made.valid())
        return {};
    while (connect(made.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINTR)
            return {};
    }
    return made;
}

SocketDescriptor connect_unix_in(const char* directory, std::string_view name, int& connect_error)
{
    if (directory == nullptr) {
        auto connected = connect_unix(name);
        connect_error = errno;
        return connected;
    }
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (chdir(directory) != 0) {
        connect_error = errno;
        if (here >= 0)
            close(here);
        return {};
    }
    auto connected = connect_unix(name);
    connect_error = errno;
    if (here >= 0) {
        [[maybe_unused]] int ignored = fchdir(here);
        close(here);
    }
    return connected;
}

std::optional<PeerCredentials> peer_credentials(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return PeerCredentials { credentials.pid, credentials.uid };
}

TransferResult send_some(int fd, std::string_view bytes)
{
    for (;;) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            return { static_cast<std::size_t>(sent), false };
        if (errno == EINTR)
            continue;
        return { 0, !(errno == EAGAIN || errno == EWOULDBLOCK) };
    }
}

TransferResult receive_some(int fd, char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t got = recv(fd, buffer, capacity, MSG_DONTWAIT);
        if (got > 0)
            return { static_cast<std::size_t>(got), false };
        if (got == 0)
            return { 0, true };
        if (errno == EINTR)
            continue;
        return { 0, !(errno == EAGAIN || errno == EWOULDBLOCK) };
    }
}

void limit_send_buffer(int fd, int bytes)
{
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

} // namespace platform
