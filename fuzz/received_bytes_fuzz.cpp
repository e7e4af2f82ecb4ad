// Arbitrary bytes from the caller through the serial driver's receive rules (Ctrl-K, XOFF and
// the any-byte resume, flow control) and the remote key rules (a NUL and the byte after it),
// in chunks with key reads between them. The bytes arrive on a line device of the target's own,
// read by the driver as the event loop finds it ready. The receive ring must stay consistent:
// at most 127 bytes queued, its indexes within the mask, the count equal to the distance
// between them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "door/door_info.h"
#include "door/key_input.h"
#include "drivers/line_device.h"
#include "drivers/serial_driver.h"
#include "fuzz_check.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

using fuzz::check;

namespace {

// What the caller has sent that the driver has not read, and a pipe that is readable exactly
// while any waits: the readiness the event loop sees on the device's input descriptor.
struct CallerInput {
    std::string waiting;
    int ends[2] = { -1, -1 };
    bool signalled = false;

    CallerInput() { check(pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0); }
    void update()
    {
        if (signalled == !waiting.empty())
            return;
        signalled = !waiting.empty();
        char byte = 0;
        [[maybe_unused]] ssize_t moved = signalled ? write(ends[1], &byte, 1) : read(ends[0], &byte, 1);
    }
};

CallerInput& caller_input()
{
    static CallerInput input;
    return input;
}

// A stream whose only traffic is the caller's bytes; it takes whatever it is written.
class FuzzLine final : public drivers::LineDevice {
public:
    int input_descriptor() const override { return caller_input().ends[0]; }
    int output_descriptor() const override { return -1; }
    std::size_t read_some(std::uint8_t* buffer, std::size_t capacity) override
    {
        auto& input = caller_input();
        const std::size_t taken = std::min(capacity, input.waiting.size());
        input.waiting.copy(reinterpret_cast<char*>(buffer), taken);
        input.waiting.erase(0, taken);
        input.update();
        return taken;
    }
    std::size_t write_some(const std::uint8_t*, std::size_t count) override { return count; }
    bool peer_gone() const override { return false; }
    void mark_peer_gone() override { }
    bool probe_peer_gone() override { return false; }
    bool has_modem_lines() const override { return false; }
    bool carrier_loss_unreported() const override { return false; }
    drivers::ModemLines read_modem_lines() override { return drivers::ModemLines { true, true, true }; }
    void set_data_terminal_ready(bool) override { }
    void set_request_to_send(bool) override { }
    std::size_t bytes_not_yet_sent() const override { return 0; }
    std::uint16_t fifo_depth() const override { return 1; }
    void drop_connection() override { }
    void close(ModemLinesOnClose) override { }
};

// Passes of the event loop that do not wait, until the driver has read everything the caller
// sent or holds the rest back (input flow control).
void let_the_driver_read()
{
    auto& input = caller_input();
    while (!input.waiting.empty()) {
        const std::size_t before = input.waiting.size();
        platform::event_loop().run_once(platform::clock().monotonic_us());
        if (input.waiting.size() == before)
            return;
    }
}

void arrive(const std::uint8_t* bytes, std::size_t count)
{
    caller_input().waiting.append(reinterpret_cast<const char*>(bytes), count);
    caller_input().update();
    let_the_driver_read();
}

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
    door::door_info = door::DOOR_INFO {};
    caller_input().waiting.clear();
    caller_input().update();
    drivers::open_line_on(std::make_unique<FuzzLine>());
    check(drivers::serial_state().line_open);
    door::extended_key_prefix = false;
    door::carriage_return_taken = false;

    std::size_t index = 0;
    while (index < size) {
        const std::uint8_t header = data[index++];
        const std::size_t count = std::min<std::size_t>(header & 0x3F, size - index);
        arrive(data + index, count);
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
    // Everything queued can be read out, the bytes held back by flow control after it, and then
    // the ring is empty.
    for (;;) {
        while (drivers::SERIAL_BYTES_WAITING() > 0)
            door::READ_REMOTE_KEY();
        check_receive_ring();
        if (caller_input().waiting.empty())
            break;
        const std::size_t held_back = caller_input().waiting.size();
        let_the_driver_read();
        check(caller_input().waiting.size() < held_back);
    }
    check(drivers::serial_state().rx_count == 0
        && drivers::serial_state().rx_head == drivers::serial_state().rx_tail);
    check(door::READ_REMOTE_KEY() == 0);
    return 0;
}
