// The port option of the command line, PORT:base:irq for a UART at a given address or PORT:F:n
// for a FOSSIL driver, as sysops have always written it; the COM table; and finding the serial
// device that stands at a UART's base address.
#pragma once

#include "platform/tty_line.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// The PC's four COM ports, and the Linux device each one is.
struct ComPortEntry {
    int com_port;
    std::uint16_t port_base;
    std::uint8_t irq;
    std::uint8_t irq_vector;
    std::uint8_t irq_mask;
    const char* device_name;
};

// clang-format off
inline constexpr ComPortEntry COM_TABLE[] = {
    { 1, 0x3F8, 4, 0x0C, 0x10, "ttyS0" },
    { 2, 0x2F8, 3, 0x0B, 0x08, "ttyS1" },
    { 3, 0x3E8, 4, 0x0C, 0x10, "ttyS2" },
    { 4, 0x2E8, 3, 0x0B, 0x08, "ttyS3" },
};
// clang-format on

// The COM table's entry for a port number, or null for any number but 1 to 4.
const ComPortEntry* com_port_entry(int com_port);

// Where serial devices are looked for and how one is asked about its UART; tests put a
// directory and an answering function of their own here.
struct SerialDeviceSearch {
    std::string directory = "/dev";
    std::function<std::optional<platform::SerialPortInfo>(const std::string& path)> query
        = platform::query_serial_port_at;
};
SerialDeviceSearch& serial_device_search();

// The path of the serial device for the UART at this base address and IRQ, or empty. Each
// ttyS<n> of the directory is asked in the order of n; the first that reports a UART at the
// base and IRQ wins, else the first at the base whatever its IRQ (the kernel, not the sysop's
// number from the DOS days, decides which IRQ a port uses here). A base that no device reports
// but that is in the COM table gives that COM port's device if the directory has it, so that
// PORT:3F8:4 still means ttyS0 where the kernel will not describe its ports.
std::string find_serial_device(std::uint16_t port_base, std::uint8_t irq, const SerialDeviceSearch& search);

} // namespace drivers
