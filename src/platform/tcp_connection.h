// A TCP connection made to a listener by host name or address and port number, and the test of
// an address written as text for the loopback network.
#pragma once

#include "platform/file_descriptor.h"

#include <cstdint>
#include <string>

namespace platform {

// An IPv4 address of 127.0.0.0/8 or the IPv6 address ::1, written as text; a host name is none.
bool is_loopback_address(const std::string& text);

struct TcpConnection {
    enum class Outcome {
        connected,
        no_address, // the host's name gives no address
        refused, // no address of the host took the connection; `error` says why
    };
    Outcome outcome = Outcome::no_address;
    int error = 0; // errno of the last failed attempt
    FileDescriptor socket; // open only when connected; closed on exec
};

// Tries each address of the host in turn, blocking until one takes the connection or all have
// failed.
TcpConnection connect_tcp(const std::string& host, std::uint16_t number);

} // namespace platform
