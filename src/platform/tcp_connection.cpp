// Connecting to a TCP listener through getaddrinfo, socket and connect.
#include "platform/tcp_connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

// Recognises loopback addresses written as text, without a name lookup, and opens TCP connections
// by host name or address. Connecting walks the list from getaddrinfo in order and stops at the
// first address that accepts.
bool is_loopback_address(const std::string& text)
{
    in_addr address4 {};
    if (inet_pton(AF_INET, text.c_str(), &address4) == 1)
        return (ntohl(address4.s_addr) >> 24) == 127;
    in6_addr address6 {};
    return inet_pton(AF_INET6, text.c_str(), &address6) == 1 && IN6_IS_ADDR_LOOPBACK(&address6);
}

TcpConnection connect_tcp(const std::string& host, std::uint16_t number)
{
    TcpConnection connection;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(number);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
        return connection;
    // The host has an address from here on, so this is the answer unless an attempt below
    // succeeds.
    connection.outcome = TcpConnection::Outcome::refused;
    for (addrinfo* candidate = found; candidate != nullptr && !connection.socket.valid();
         candidate = candidate->ai_next) {
        FileDescriptor fd(
            socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol));
        if (!fd.valid() || connect(fd.get(), candidate->ai_addr, candidate->ai_addrlen) != 0) {
            // A later success does not clear this, so callers must judge by the outcome, not by a
            // zero error.
            connection.error = errno;
            continue;
        }
        connection.socket = std::move(fd);
        connection.outcome = TcpConnection::Outcome::connected;
    }
    freeaddrinfo(found);
    return connection;
}

} // namespace platform
