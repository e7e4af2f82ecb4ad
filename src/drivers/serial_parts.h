// What the serial driver's own files offer one another: the line device under the driver, its
// watches, the codecs, the modem control and the transmitter's steps. Only the serial driver's
// files include it; the layers above use serial_driver.h. The line's state (SerialState) is
// handed along the serial path as an object: each step takes the state it reads or changes.
#pragma once

#include "drivers/line_device.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace drivers {

struct SerialState;

// ---- The line (serial_driver.cpp) ----

// The device under the open line; null when there is none.
LineDevice* line_device();
// An open line on a remote session.
bool line_usable(const SerialState& serial);
// A usable line whose device is there and whose caller has not gone.
bool device_usable(const SerialState& serial);
// Nothing is queued for a caller who has gone: it could never be sent.
bool caller_gone();
// The readiness the line asks the loop for, after anything that changes it.
void update_watches(const SerialState& serial);
// A definite hang-up: end of file, a hang-up reported by the descriptor, a fatal error, the
// hang-up signal, or our own hang-up of a stream.
void lose_carrier(SerialState& serial);

// ---- The codecs between the ring and the device (serial_codecs.cpp) ----

// The codecs the sysop's options ask for, fresh for a line just opened; a telnet line's opening
// negotiation goes out at once.
void set_up_codecs();
// No codecs and nothing encoded: the line closed.
void drop_codecs();
bool codecs_on();
// Encoded bytes that the device has not taken yet.
bool encoded_output_waiting();
// The encoded bytes cut off with a lost caller.
void forget_encoded_output();
// A run of the ring's bytes in the line's form, queued behind what was encoded before.
void encode_for_line(std::string_view bytes);
// What is encoded, to the device as far as it takes it now; the bytes written.
std::size_t send_encoded();
// What the caller sent, in the door's code page; a telnet line's answers to the caller's
// negotiation go out at once, after what was encoded before.
std::string decode_from_line(std::string_view raw);

// ---- The transmitter (serial_transmit.cpp) ----

// Output still on its way to the device: in the ring, or encoded and not yet taken.
bool output_waiting(const SerialState& serial);
// The transmitter-empty interrupt: one burst of what the descriptor takes now.
void transmit_pending(SerialState& serial);
// Queuing a byte; false when the queue, holding 2047, refuses it.
bool queue_byte(SerialState& serial, std::uint8_t byte);
// A byte straight to the device, past the queue; one the device will not take now goes into
// the emptied queue, so that the drain after it waits for it.
void write_directly(SerialState& serial, std::uint8_t byte);

// ---- The receiver (serial_receive.cpp) ----

// The received-data interrupt for one byte; true when the byte released output held by XOFF.
bool receive_interrupt(SerialState& serial, std::uint8_t byte);

// ---- The waits (serial_waits.cpp) ----

// One pass of the event loop that does not wait.
void service_now();

// ---- The modem control (serial_modem.cpp) ----

// OUT2, which gated the UART's interrupt line: on from UART_START until DTR is lowered.
bool line_interrupts_enabled();
void set_line_interrupts_enabled(bool on);
// DTR and RTS as not yet set, for a device just opened, and the interrupts off.
void forget_modem_control();
void drive_request_to_send(bool on);

} // namespace drivers
