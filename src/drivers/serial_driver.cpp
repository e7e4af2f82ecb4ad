// The serial driver over a stream line: the rings, the receive rules and the transmit path.
#include "drivers/serial_driver.h"

#include "door/door_info.h"
#include "drivers/local_console.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

#include <poll.h>
#include <unistd.h>

namespace drivers {

namespace {

struct LineDevice {
    platform::StreamLine stream;
    int input_fd = STDIN_FILENO;
    int output_fd = STDOUT_FILENO;
    platform::EventLoop::WatchId input_watch = 0;
    platform::EventLoop::WatchId output_watch = 0;
    bool before_wait_installed = false;
};

LineDevice& device()
{
    static LineDevice line;
    return line;
}

// The readiness the line asks the loop for: input unless flow control holds it back, output
// while bytes wait and the caller has not sent XOFF.
void update_watches()
{
    auto& line = device();
    auto& serial = serial_state();
    if (!serial.line_open || line.stream.peer_gone())
        return;
    short input_events = POLLRDHUP;
    if (!serial.rts_dropped)
        input_events |= POLLIN;
    platform::event_loop().set_watch_events(line.input_watch, input_events);
    short output_events = (serial.tx_count > 0 && !serial.xoff_held) ? POLLOUT : 0;
    platform::event_loop().set_watch_events(line.output_watch, output_events);
}

void lose_carrier()
{
    auto& line = device();
    auto& serial = serial_state();
    line.stream.mark_peer_gone();
    serial.tx_head = serial.tx_tail = serial.tx_count = 0;
    serial.transmitting = false;
    platform::event_loop().set_watch_events(line.input_watch, 0);
    platform::event_loop().set_watch_events(line.output_watch, 0);
    auto& info = door::door_info;
    if (!info.carrier_lost) {
        info.carrier_lost = true;
        info.exit_reason = door::EXIT_CARRIER_LOST;
    }
    info.session_ended = true;
}

// The transmit interrupt: hands the descriptor what it takes now, in contiguous runs.
void transmit_pending()
{
    auto& line = device();
    auto& serial = serial_state();
    if (!serial.line_open || line.stream.peer_gone())
        return;
    while (serial.tx_count > 0 && !serial.xoff_held) {
        std::uint16_t run = static_cast<std::uint16_t>(TX_QUEUE_SIZE - serial.tx_tail);
        if (run > serial.tx_count)
            run = serial.tx_count;
        std::size_t sent = line.stream.write_some(&serial.transmit_queue[serial.tx_tail], run);
        if (sent == 0)
            break;
        serial.tx_tail = static_cast<std::uint16_t>((serial.tx_tail + sent) & TX_QUEUE_MASK);
        serial.tx_count = static_cast<std::uint16_t>(serial.tx_count - sent);
    }
    serial.transmitting = serial.tx_count > 0;
    if (line.stream.peer_gone())
        lose_carrier();
    else
        update_watches();
}

void receive_byte(std::uint8_t byte)
{
    auto& serial = serial_state();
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
    serial.rts_dropped = false;
    if (serial.rx_count >= RX_QUEUE_SIZE - 1) {
        serial.rx_tail = static_cast<std::uint16_t>((serial.rx_tail + 1) & RX_QUEUE_MASK);
        --serial.rx_count;
    }
    serial.receive_queue[serial.rx_head] = byte;
    serial.rx_head = static_cast<std::uint16_t>((serial.rx_head + 1) & RX_QUEUE_MASK);
    ++serial.rx_count;
    if (serial.rx_count >= RX_RTS_OFF_AT)
        serial.rts_dropped = true;
}

// The received-data interrupt: one byte through the rules, and a released output restarted
// at once, so the byte after the one that released it is an ordinary byte again.
bool receive_interrupt(std::uint8_t byte)
{
    receive_byte(byte);
    auto& serial = serial_state();
    if (!serial.resume_pending)
        return false;
    serial.resume_pending = false;
    return true;
}

void on_input_ready(short revents)
{
    auto& line = device();
    auto& serial = serial_state();
    if (revents & POLLIN) {
        // Read no more than the ring can take before flow control holds the caller back, so a
        // stream's typed-ahead keys wait in the descriptor instead of being lost.
        std::uint8_t bytes[RX_QUEUE_SIZE];
        std::size_t room = serial.rx_count < RX_RTS_OFF_AT ? RX_RTS_OFF_AT - serial.rx_count : 0;
        std::size_t got = line.stream.read_some(bytes, room == 0 ? 1 : room);
        bool resumed = false;
        for (std::size_t i = 0; i < got; ++i)
            resumed = receive_interrupt(bytes[i]) || resumed;
        if (resumed)
            transmit_pending();
    } else if (revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) {
        line.stream.mark_peer_gone();
    }
    if (revents & (POLLHUP | POLLERR | POLLNVAL))
        line.stream.mark_peer_gone();
    if (line.stream.peer_gone())
        lose_carrier();
    else
        update_watches();
}

void on_output_ready(short revents)
{
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        device().stream.mark_peer_gone();
        lose_carrier();
        return;
    }
    transmit_pending();
}

bool queue_byte(std::uint8_t byte)
{
    auto& serial = serial_state();
    if (serial.tx_count >= TX_QUEUE_SIZE - 1) {
        ++serial.refused_count;
        return false;
    }
    serial.transmit_queue[serial.tx_head] = byte;
    serial.tx_head = static_cast<std::uint16_t>((serial.tx_head + 1) & TX_QUEUE_MASK);
    ++serial.tx_count;
    serial.transmitting = true;
    return true;
}

bool line_usable() { return serial_state().line_open && !door::door_info.local_mode; }

} // namespace

SerialState& serial_state()
{
    static SerialState state;
    return state;
}

SerialHooks& serial_hooks()
{
    static SerialHooks hooks;
    return hooks;
}

void set_line_descriptors(int input_fd, int output_fd)
{
    device().input_fd = input_fd;
    device().output_fd = output_fd;
}

bool line_peer_gone() { return device().stream.peer_gone(); }

void mark_line_peer_gone()
{
    if (serial_state().line_open && !device().stream.peer_gone())
        lose_carrier();
}

void OPEN_LINE(int)
{
    auto& serial = serial_state();
    auto& line = device();
    if (!door::door_info.local_mode) {
        line.stream.open(line.input_fd, line.output_fd);
        serial.line_open = true;
        serial.dtr_on = true;
        serial.dcd_on = true;
        line.input_watch = platform::event_loop().watch(line.input_fd, POLLIN | POLLRDHUP, on_input_ready);
        line.output_watch = platform::event_loop().watch(line.output_fd, 0, on_output_ready);
        if (!line.before_wait_installed) {
            line.before_wait_installed = true;
            platform::event_loop().add_before_wait(transmit_pending);
        }
    }
    serial.rts_dropped = false;
    serial.xoff_held = false;
    serial.refused_count = 0;
    serial.last_byte_ctrl_k = false;
    serial.carrier_watch = true;
    install_timer_handlers();
    attach_local_console();
    serial.handlers_installed = true;
}

void CLOSE_LINE()
{
    auto& serial = serial_state();
    auto& line = device();
    if (serial.line_open && !door::door_info.local_mode) {
        serial.drain_patience = serial.tx_count > 0 ? serial.tx_count : 1;
        serial.carrier_watch = true;
        RESUME_TIMER();
        DRAIN_OUTPUT();
        platform::event_loop().unwatch(line.input_watch);
        platform::event_loop().unwatch(line.output_watch);
        line.stream.close();
    }
    serial.line_open = false;
    if (serial.handlers_installed) {
        remove_timer_handlers();
        detach_local_console();
        serial.handlers_installed = false;
    }
}

void SERIAL_SEND_CHAR(std::uint8_t byte)
{
    if (!line_usable())
        return;
    queue_byte(byte);
    update_watches();
}

void SERIAL_SEND_TEXT(std::string_view text)
{
    if (!line_usable())
        return;
    auto& serial = serial_state();
    for (char character : text) {
        auto byte = static_cast<std::uint8_t>(character);
        while (!queue_byte(byte)) {
            // Wait for room: the loop writes what the descriptor takes, and the sysop's keys
            // and the carrier watch go on meanwhile.
            if (door::door_info.session_ended || line_peer_gone())
                return;
            update_watches();
            platform::event_loop().run_once(platform::clock().monotonic_us() + 200'000);
            if (serial_hooks().poll_keyboard)
                serial_hooks().poll_keyboard();
            if (door::door_info.session_ended || line_peer_gone())
                return;
        }
        if (serial.refused_count != 0)
            serial.refused_count = 0;
    }
    update_watches();
}

std::uint8_t SERIAL_READ_BYTE()
{
    auto& serial = serial_state();
    if (serial.rx_count == 0)
        return 0;
    std::uint8_t byte = serial.receive_queue[serial.rx_tail];
    serial.rx_tail = static_cast<std::uint16_t>((serial.rx_tail + 1) & RX_QUEUE_MASK);
    --serial.rx_count;
    if (serial.rts_dropped && serial.rx_count <= RX_RTS_ON_AT) {
        serial.rts_dropped = false;
        update_watches();
    }
    return byte;
}

std::uint16_t SERIAL_BYTES_WAITING() { return serial_state().rx_count; }

int DRAIN_OUTPUT()
{
    auto& serial = serial_state();
    if (!line_usable())
        return 0;
    // The peer has the patience of one 55 ms pause per queued byte, as at close; a line that
    // takes nothing for that long has stalled.
    std::int64_t patience_us = static_cast<std::int64_t>(serial.drain_patience) * 55'000 * 5;
    std::int64_t deadline = platform::clock().monotonic_us() + patience_us;
    while (serial.tx_count > 0 && !line_peer_gone() && !serial.xoff_held) {
        std::uint16_t before = serial.tx_count;
        update_watches();
        platform::event_loop().run_once(deadline);
        if (serial.tx_count < before)
            deadline = platform::clock().monotonic_us() + patience_us;
        else if (platform::clock().monotonic_us() >= deadline) {
            serial.output_held = true;
            return 1;
        }
    }
    serial.output_held = serial.tx_count > 0 && !line_peer_gone();
    return serial.output_held ? 1 : 0;
}

void FLUSH_OUTPUT()
{
    auto& serial = serial_state();
    serial.tx_head = serial.tx_tail = serial.tx_count = 0;
    serial.transmitting = false;
    serial.xoff_held = false;
    update_watches();
}

void SEND_MODEM_COMMAND(std::string_view text)
{
    auto& serial = serial_state();
    serial.tx_count = serial.tx_head = serial.tx_tail = 0;
    serial.carrier_watch = false;
    serial.drain_patience = 5;
    for (char character : text) {
        queue_byte(static_cast<std::uint8_t>(character));
        DRAIN_OUTPUT();
    }
}

void RAISE_DTR() { serial_state().dtr_on = true; }

void LOWER_DTR()
{
    // A stream has no DTR: dropping it hangs the connection up.
    serial_state().dtr_on = false;
}

int MODEM_STATUS()
{
    auto& serial = serial_state();
    serial.output_held = false;
    serial.dcd_on = !line_peer_gone();
    serial.dsr_on = serial.dcd_on;
    if (!serial.dcd_on && serial.carrier_watch)
        return 3;
    return 0;
}

void send_byte_directly(std::uint8_t byte)
{
    if (!line_usable() || line_peer_gone())
        return;
    device().stream.write_some(&byte, 1);
}

void receive_bytes_for_test(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        receive_interrupt(bytes[i]);
}

} // namespace drivers

namespace drivers {

std::string take_transmitted_for_test()
{
    auto& serial = serial_state();
    std::string bytes;
    while (serial.tx_count > 0) {
        bytes += static_cast<char>(serial.transmit_queue[serial.tx_tail]);
        serial.tx_tail = static_cast<std::uint16_t>((serial.tx_tail + 1) & TX_QUEUE_MASK);
        --serial.tx_count;
    }
    serial.transmitting = false;
    return bytes;
}

} // namespace drivers
