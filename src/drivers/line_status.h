// What the tick handler asks of the caller's line: its carrier, a hang-up that a signal brought,
// whether the driver is sending and a byte straight to the device. The serial driver answers
// these; the tick handler knows nothing else of it, and the driver reaches the tick handler only
// through timer_handler.h, so neither includes the other's header.
#pragma once

#include <cstdint>

namespace drivers {

// The carrier as the tick handler reads it: DCD on a port with modem lines, the peer still
// there on a stream; present when there is no device.
bool line_carrier_detected();
// Whether the line has a carrier-detect wire that the tick handler must read on time: one whose
// loss nothing else reports.
bool line_carrier_needs_reading();
// Marks the peer of the line gone for good: how a hang-up signal lands.
void mark_line_peer_gone();
// The transmitter is busy with the ring: a byte past it would land in the middle of the output.
bool line_transmitting();
// Writes one byte past the queue, as the alarm's BEL went straight to the UART.
void send_byte_directly(std::uint8_t byte);

} // namespace drivers
