// The readiness a descriptor is watched for in the event loop and what its handler is told, by
// name, so that the layers above need not include the poll interface.
#pragma once

#include <poll.h>

namespace platform {

inline constexpr short READY_TO_READ = POLLIN;
inline constexpr short READY_TO_WRITE = POLLOUT;
inline constexpr short PEER_HUNG_UP = POLLHUP;
inline constexpr short DESCRIPTOR_FAILED = POLLERR;
// The descriptor is not open: nothing more will ever come of it.
inline constexpr short DESCRIPTOR_NOT_OPEN = POLLNVAL;
// The peer has shut its sending half: a socket's end of input, seen before the bytes still
// queued are read.
inline constexpr short PEER_STOPPED_SENDING = POLLRDHUP;

} // namespace platform
