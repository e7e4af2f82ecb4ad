// UNIX-domain stream sockets named by a path relative to the working directory: a listener
// that makes its socket file private to its owner and accepts only peers of its own user or
// root, the connection a client makes to it, the credentials of the process at the other end,
// and non-blocking sends and reads.
#pragma once

#include <optional>
#include <string_view>
#include <sys/types.h>

#include "platform/file_descriptor.h"

namespace platform {

// A socket is a descriptor like any other.
using SocketDescriptor = FileDescriptor;

// What one accept did: a peer, none waiting, or a failure that leaves the connection queued
// (out of descriptors: the listening socket stays readable until one is free).
struct AcceptResult {
    FileDescriptor peer;
    bool failed = false;
};

// A listening socket at `name` (relative to the working directory, so a long directory path
// does not matter), mode 0600 from its creation on, non-blocking. The file it makes is remembered by its
// device and inode, so that removing it never removes a socket someone else has made at the same name since.
class UnixListener {
public:
    UnixListener() = default;
    ~UnixListener() { close_and_remove(); }
    UnixListener(const UnixListener&) = delete;
    UnixListener& operator=(const UnixListener&) = delete;

    // With `replace_existing`, a socket file already at the name (left by a process that was
    // killed) is removed first; a file of another kind is never removed. False when the socket
    // cannot be made; errno tells why.
    bool listen_at(std::string_view name, bool replace_existing);
    bool listening() const { return socket_.valid(); }
    int fd() const { return socket_.get(); }

    // The next waiting connection whose peer runs as this process's user or as root; peers of
    // any other user are closed at once. No peer when none waits.
    AcceptResult accept_trusted_peer();

    // Removes the socket file if it is still the one this listener made; the socket stays open.
    void remove_file();
    void close_and_remove();

private:
    SocketDescriptor socket_;
    char name_[108] = {};
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool file_present_ = false;
};

// A connection to the listener at `name` (relative to the working directory); invalid on
// failure, with errno from the connect (ENOENT or ECONNREFUSED: nobody listens; EACCES: the
// socket is not this user's).
SocketDescriptor connect_unix(std::string_view name);

// The same from inside `directory` (null: the working directory), so that the directory's path
// may be any length; the working directory is put back afterwards. `connect_error` gets the
// errno of the step that failed (or of the connect).
SocketDescriptor connect_unix_in(const char* directory, std::string_view name, int& connect_error);

// The process at the other end of a connected socket: for a connection made to a listener, the
// process that set the listener up, as the kernel recorded it (no word of the peer's own).
struct PeerCredentials {
    pid_t process_id = 0;
    uid_t user_id = 0;
};
std::optional<PeerCredentials> peer_credentials(int fd);

// What one non-blocking send or read did.
struct TransferResult {
    std::size_t bytes = 0;
    bool closed = false; // the peer has gone (or the descriptor failed): stop using it
};
// Sends what the socket takes now, never waiting and never raising SIGPIPE.
TransferResult send_some(int fd, std::string_view bytes);
// Reads what has arrived, up to `capacity` bytes, never waiting.
TransferResult receive_some(int fd, char* buffer, std::size_t capacity);

// Limits how much a socket keeps queued for a peer that does not read.
void limit_send_buffer(int fd, int bytes);

} // namespace platform
