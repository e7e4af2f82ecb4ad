// The serial driver's two entry points left for the tests that run the door on an open line
// without a device, kept apart from its interface: only the driver that defines them includes
// this in src/. Bytes reach the receive rules and leave the transmit queue the moment a test
// says. Tests with a line device open it with open_line_on (tests/support/fake_line_device.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace drivers {

// Feeds bytes through the receive rules as if they had arrived from the caller.
void receive_bytes_for_test(const std::uint8_t* bytes, std::size_t count);
// Everything queued for the caller so far, taken out of the transmit queue.
std::string take_transmitted_for_test();

} // namespace drivers
