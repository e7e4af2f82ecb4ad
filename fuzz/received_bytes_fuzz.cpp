// Arbitrary bytes from the caller through the serial driver's receive rules (Ctrl-K, XOFF and
// the any-byte resume, flow control) and the remote key rules (a NUL and the byte after it),
// in chunks with key reads between them. The receive ring must stay consistent: at most 127
// bytes queued, its indexes within the mask, the count equal to the distance between them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/door_info.h"
#include "door/key_input.h"
#include "drivers/serial_driver.h"
#include "drivers/serial_test_seam.h"
#include "fuzz_check.h"

using fuzz::check;

namespace {

void check_receive_ring()
{
    const drivers::SerialState& serial = drivers::serial_state();
    check(serial.rx_count <= drivers::RX_QUEUE_SIZE - 1);
    check(serial.rx_head <= drivers::RX_QUEUE_MASK);
    check(serial.rx_tail <= drivers::RX_QUEUE_MASK);
    check(((serial.rx_head - serial.rx_tail) & drivers::RX_QUEUE_MASK) == serial.rx_count);
    check(serial.tx_count == 0);
}

} // namespace

// Each chunk is a header byte and the bytes it announces: the header's low six bits are how
// many bytes arrive (0 to 63), its top two bits how many keys are read afterwards (0, 1, 2, or
// as many as are queued).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    drivers::serial_state() = drivers::SerialState {};
    drivers::serial_state().line_open = true;
    door::door_info = door::DOOR_INFO {};
    door::extended_key_prefix = false;
    door::carriage_return_taken = false;

    std::size_t index = 0;
    while (index < size) {
        const std::uint8_t header = data[index++];
        const std::size_t count = std::min<std::size_t>(header & 0x3F, size - index);
        drivers::receive_bytes_for_test(data + index, count);
        index += count;
        check_receive_ring();

        const int reads = header >> 6;
        const int wanted = reads == 3 ? drivers::RX_QUEUE_SIZE : reads;
        for (int read = 0; read < wanted && drivers::SERIAL_BYTES_WAITING() > 0; ++read) {
            const std::uint16_t before = drivers::serial_state().rx_count;
            const std::uint8_t byte = drivers::serial_state().receive_queue[drivers::serial_state().rx_tail];
            const std::uint16_t key = door::READ_REMOTE_KEY();
            check(drivers::serial_state().rx_count == before - 1);
            // A byte as itself, the key of an extended pair, 0 while a pair is open, or 0 for
            // the NUL or LF that completes a telnet Enter.
            check(key <= 0xFF);
            if (key == 0)
                check(door::extended_key_prefix || byte == 0 || byte == 10);
            check_receive_ring();
        }
    }
    // Everything queued can be read out, and then the ring is empty.
    while (drivers::SERIAL_BYTES_WAITING() > 0)
        door::READ_REMOTE_KEY();
    check_receive_ring();
    check(drivers::serial_state().rx_count == 0
        && drivers::serial_state().rx_head == drivers::serial_state().rx_tail);
    check(door::READ_REMOTE_KEY() == 0);
    return 0;
}
