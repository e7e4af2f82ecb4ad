// The serial driver's receiver: the receive ring and the rules every byte from the caller goes
// through (Ctrl-K, XOFF and the any-byte resume, input flow control at 96 and 64 queued bytes),
// and the reads of the ring.
#include "drivers/serial_driver.h"
#include "drivers/serial_parts.h"

namespace drivers {

namespace {

void set_rts_dropped(SerialState& serial, bool dropped)
{
    if (serial.rts_dropped == dropped)
        return;
    serial.rts_dropped = dropped;
    drive_request_to_send(!dropped);
    update_watches(serial);
}

void receive_byte(SerialState& serial, std::uint8_t byte)
{
    if (serial_hooks().on_byte_received)
        serial_hooks().on_byte_received();
    if (byte == CTRL_K) {
        serial.last_byte_ctrl_k = true;
        return;
    }
    serial.last_byte_ctrl_k = false;
    if (byte == XOFF) {
        serial.xoff_held = true;
        return;
    }
    if (serial.xoff_held) {
        // Normally XON, but any byte releases the hold; it is not delivered.
        serial.xoff_held = false;
        serial.resume_pending = true;
        return;
    }
    if (serial.resume_pending) {
        serial.resume_pending = false;
        serial.xoff_held = false;
        return;
    }
    if (serial.rts_dropped && serial.rx_count >= RX_RTS_OFF_AT)
        return;
    set_rts_dropped(serial, false);
    if (serial.rx_count >= RX_QUEUE_SIZE - 1) {
        serial.rx_tail = static_cast<std::uint16_t>((serial.rx_tail + 1) & RX_QUEUE_MASK);
        --serial.rx_count;
    }
    serial.receive_queue[serial.rx_head] = byte;
    serial.rx_head = static_cast<std::uint16_t>((serial.rx_head + 1) & RX_QUEUE_MASK);
    ++serial.rx_count;
    if (serial.rx_count >= RX_RTS_OFF_AT)
        set_rts_dropped(serial, true);
}

} // namespace

// At once, so the byte after the one that released it is an ordinary byte again.
bool receive_interrupt(SerialState& serial, std::uint8_t byte)
{
    receive_byte(serial, byte);
    if (!serial.resume_pending)
        return false;
    serial.resume_pending = false;
    return true;
}

std::uint8_t SERIAL_READ_BYTE()
{
    auto& serial = serial_state();
    if (serial.rx_count == 0)
        return 0;
    std::uint8_t byte = serial.receive_queue[serial.rx_tail];
    serial.rx_tail = static_cast<std::uint16_t>((serial.rx_tail + 1) & RX_QUEUE_MASK);
    --serial.rx_count;
    if (serial.rts_dropped && serial.rx_count <= RX_RTS_ON_AT)
        set_rts_dropped(serial, false);
    return byte;
}

std::uint16_t SERIAL_BYTES_WAITING()
{
    return serial_state().rx_count;
}

} // namespace drivers
