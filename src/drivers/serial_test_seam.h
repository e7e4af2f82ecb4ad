// The serial driver's seam for the tests, kept apart from its interface: only the driver that
// defines it includes it in src/. A line under test runs without the event loop's watches, so bytes reach the
// receive rules and leave the transmit queue the moment a test says.
#pragma once

#include "drivers/line_device.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace drivers {

// Puts a device of the test's own under an open line (null takes it away and closes the
// line), with no event-loop watches.
void install_line_device_for_test(std::unique_ptr<LineDevice> device);
// Feeds bytes through the receive rules as if they had arrived from the caller.
void receive_bytes_for_test(const std::uint8_t* bytes, std::size_t count);
// Everything queued for the caller so far, taken out of the transmit queue.
std::string take_transmitted_for_test();

} // namespace drivers
