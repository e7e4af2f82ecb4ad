// The port option of the command line, PORT:base:irq for a UART at a given address or PORT:F:n
// for a FOSSIL driver, as sysops have always written it.
#pragma once

#include <cstdint>

namespace drivers {

struct PortOption {
    bool port_from_option = false;
    bool use_fossil = false;
    std::uint16_t port_base = 0;
    std::uint8_t irq = 0;
    std::uint8_t irq_vector = 0;
    std::uint8_t irq_mask = 0;
};

PortOption& port_option();

inline constexpr int PORT_OPTION_MALFORMED = 7;
inline constexpr int PORT_OPTION_NO_FOSSIL = 8;

// Looks for a port option in the second text, then the first (either may be null): 0, or 7
// (malformed) or 8 (a FOSSIL driver asked for: none exists here). 7 and 8 also set local mode.
int CHECK_PORT_OPTION(const char* first, const char* second);

} // namespace drivers
