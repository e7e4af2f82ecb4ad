// The serial driver's transmitter: the transmit ring, its bursts to the device (through the
// codecs on a telnet or UTF-8 line) and the bytes written past it.
//
// The transmitter-empty interrupt is the output descriptor being writable, and every pass of
// the event loop before it waits; a burst writes what the descriptor takes now. A descriptor
// that takes nothing stalls the line the way a low clear-to-send stalls a UART: `transmitting`
// drops to 0 until it takes bytes again.
#include "drivers/monitor_publisher.h"
#include "drivers/serial_driver.h"
#include "drivers/serial_parts.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

#include <string_view>

namespace drivers {

bool output_waiting(const SerialState& serial)
{
    return serial.tx_count > 0 || encoded_output_waiting();
}

void transmit_pending(SerialState& serial)
{
    if (!device_usable(serial) || !line_interrupts_enabled())
        return;
    if (!output_waiting(serial) || serial.xoff_held) {
        serial.transmitting = false;
        update_watches(serial);
        return;
    }
    if (MODEM_STATUS() != MODEM_READY) {
        // Clear-to-send is off or the carrier is gone: the burst stops before its first byte.
        // No descriptor says when clear-to-send comes back, so the lines are read again at the
        // next tick, as the modem-status interrupt would have told.
        serial.transmitting = false;
        update_watches(serial);
        platform::event_loop().wake_no_later_than(platform::clock().monotonic_us() + platform::TICK_US);
        return;
    }
    std::size_t written = 0;
    if (codecs_on()) {
        // The ring empties into the encoded buffer a run at a time, and only once the device
        // has taken all that was encoded before.
        for (;;) {
            written += send_encoded();
            if (encoded_output_waiting() || serial.tx_count == 0)
                break;
            std::uint16_t run = static_cast<std::uint16_t>(TX_QUEUE_SIZE - serial.tx_tail);
            if (run > serial.tx_count)
                run = serial.tx_count;
            encode_for_line(
                std::string_view(reinterpret_cast<const char*>(&serial.transmit_queue[serial.tx_tail]), run));
            serial.tx_tail = static_cast<std::uint16_t>((serial.tx_tail + run) & TX_QUEUE_MASK);
            serial.tx_count = static_cast<std::uint16_t>(serial.tx_count - run);
        }
    }
    while (!codecs_on() && serial.tx_count > 0) {
        std::uint16_t run = static_cast<std::uint16_t>(TX_QUEUE_SIZE - serial.tx_tail);
        if (run > serial.tx_count)
            run = serial.tx_count;
        std::size_t sent = line_device()->write_some(&serial.transmit_queue[serial.tx_tail], run);
        if (sent == 0)
            break;
        serial.tx_tail = static_cast<std::uint16_t>((serial.tx_tail + sent) & TX_QUEUE_MASK);
        serial.tx_count = static_cast<std::uint16_t>(serial.tx_count - sent);
        written += sent;
    }
    if (written > 0)
        caller_bytes_handed_over();
    serial.transmitting = written > 0 && output_waiting(serial);
    if (line_device()->peer_gone())
        lose_carrier(serial);
    else
        update_watches(serial);
}

bool queue_byte(SerialState& serial, std::uint8_t byte)
{
    if (serial.tx_count >= TX_QUEUE_SIZE - 1) {
        ++serial.refused_count;
        update_watches(serial);
        return false;
    }
    serial.transmit_queue[serial.tx_head] = byte;
    serial.tx_head = static_cast<std::uint16_t>((serial.tx_head + 1) & TX_QUEUE_MASK);
    ++serial.tx_count;
    return true;
}

void write_directly(SerialState& serial, std::uint8_t byte)
{
    LineDevice* device = line_device();
    if (!device_usable(serial))
        return;
    if (device->write_some(&byte, 1) == 1)
        return;
    if (device->peer_gone())
        lose_carrier(serial);
    else
        queue_byte(serial, byte);
}

void SERIAL_SEND_CHAR(std::uint8_t byte)
{
    auto& serial = serial_state();
    if (!line_usable(serial) || caller_gone())
        return;
    queue_byte(serial, byte);
    update_watches(serial);
}

void FLUSH_OUTPUT()
{
    auto& serial = serial_state();
    // What was encoded has left the ring, as bytes in a UART's FIFO had: cutting it could
    // leave half a telnet command or half a character on the line.
    serial.tx_head = serial.tx_tail = serial.tx_count = 0;
    serial.xoff_held = false;
    update_watches(serial);
}

void send_byte_directly(std::uint8_t byte)
{
    auto& serial = serial_state();
    LineDevice* device = line_device();
    if (!device_usable(serial))
        return;
    device->write_some(&byte, 1);
    if (device->peer_gone())
        lose_carrier(serial);
}

} // namespace drivers
