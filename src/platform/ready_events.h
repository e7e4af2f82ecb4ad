// The readiness a descriptor is watched for in the event loop and what its handler is told, by
// name, so that the layers above need not include the poll interface.
#pragma once

#include <poll.h>

namespace platform {

inline constexpr short READY_TO_READ = POLLIN;
inline constexpr short READY_TO_WRITE = POLLOUT;
inline constexpr short PEER_HUNG_UP = POLLHUP;
inline constexpr short DESCRIPTOR_FAILED = POLLERR;

} // namespace platform
