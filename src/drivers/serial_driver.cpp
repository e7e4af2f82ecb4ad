// The serial driver over a line device: the rings, the receive rules, the transmit path, the
// senders' and the drain's waits, DTR and the modem status.
//
// How the UART's parts map onto a descriptor:
//   - the received-data interrupt is the input descriptor being readable; input flow control
//     stops reading it while 96 or more bytes wait (so a stream holds the caller back in its
//     own buffer) and, on a port with modem lines, really drops RTS;
//   - the transmitter-empty interrupt is the output descriptor being writable, and every pass
//     of the event loop before it waits; a burst writes what the descriptor takes now. A
//     descriptor that takes nothing stalls the line the way a low clear-to-send stalls a UART:
//     `transmitting` drops to 0 until it takes bytes again;
//   - OUT2, which gated the UART's interrupt line, is `interrupts_enabled`: on from UART_START
//     until DTR is lowered.
// On a telnet or UTF-8 line the codecs sit between the rings and the device: the rings hold
// the door's code page 437 bytes as on any other line.
#include "drivers/serial_driver.h"

#include "drivers/driver_settings.h"
#include "drivers/line_choice.h"
#include "drivers/line_device.h"
#include "drivers/local_console.h"
#include "drivers/monitor_publisher.h"
#include "drivers/port_option.h"
#include "drivers/telnet_codec.h"
#include "drivers/timer_handler.h"
#include "drivers/utf8_codec.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace drivers {

namespace {

struct Line {
    std::unique_ptr<LineDevice> device;
    int stream_input_fd = STDIN_FILENO;
    int stream_output_fd = STDOUT_FILENO;
    platform::EventLoop::WatchId input_watch = 0;
    platform::EventLoop::WatchId output_watch = 0;
    bool interrupts_enabled = false;
    // What DTR and RTS were last set to, so that a query does not repeat the same call.
    std::optional<bool> data_terminal_ready;
    std::optional<bool> request_to_send;
    bool before_wait_installed = false;
    // The codecs between the ring and the device, when the sysop asked for them: the ring
    // holds the door's code page 437 bytes, `encoded` what has left the ring in the line's
    // own form but that the device has not taken yet (an encoded burst can be larger than
    // one write takes).
    std::optional<TelnetCodec> telnet;
    std::optional<Utf8Codec> utf8;
    std::string encoded;
    // A text is half in the ring and waits for room for the rest: the loop's passes meanwhile
    // belong to the caller's write.
    bool text_waiting_for_room = false;
    // Every byte the device has taken, so that others can tell a pass that wrote to the caller.
    std::uint64_t bytes_handed_over = 0;
};

Line& line()
{
    static Line state;
    return state;
}

bool line_usable()
{
    return serial_state().line_open && !driver_settings().local_mode;
}

bool device_usable()
{
    const auto& device = line().device;
    return line_usable() && device && !device->peer_gone();
}

// Nothing is queued for a caller who has gone: it could never be sent.
bool caller_gone()
{
    return line().device && line().device->peer_gone();
}

bool codecs_on()
{
    return line().telnet || line().utf8;
}

// Output still on its way to the device: in the ring, or encoded and not yet taken.
bool output_waiting()
{
    return serial_state().tx_count > 0 || !line().encoded.empty();
}

// The door's bytes in the line's form, appended to `out`.
void encode_for_line(std::string_view bytes, std::string& out)
{
    auto& state = line();
    std::string translated;
    if (state.utf8) {
        state.utf8->encode(bytes, translated);
        bytes = translated;
    }
    if (state.telnet)
        TelnetCodec::encode(bytes, out);
    else
        out.append(bytes);
}

// What is encoded, to the device as far as it takes it now; the bytes written.
std::size_t send_encoded()
{
    auto& state = line();
    std::size_t written = 0;
    while (!state.encoded.empty()) {
        std::size_t sent = state.device->write_some(
            reinterpret_cast<const std::uint8_t*>(state.encoded.data()), state.encoded.size());
        if (sent == 0)
            break;
        state.encoded.erase(0, sent);
        written += sent;
    }
    return written;
}

void drive_data_terminal_ready(bool on)
{
    auto& state = line();
    if (!state.device || state.data_terminal_ready == on)
        return;
    state.data_terminal_ready = on;
    state.device->set_data_terminal_ready(on);
}

void drive_request_to_send(bool on)
{
    auto& state = line();
    if (!state.device || state.request_to_send == on)
        return;
    state.request_to_send = on;
    state.device->set_request_to_send(on);
}

void stop_watching()
{
    auto& state = line();
    if (state.input_watch != 0)
        platform::event_loop().unwatch(state.input_watch);
    if (state.output_watch != 0)
        platform::event_loop().unwatch(state.output_watch);
    state.input_watch = state.output_watch = 0;
}

// The readiness the line asks the loop for: input unless flow control holds it back, output
// while bytes wait and nothing (XOFF, a low clear-to-send) holds them. A line whose peer has
// gone is not watched at all: its descriptors would report the hang-up on every pass.
void update_watches()
{
    auto& state = line();
    auto& serial = serial_state();
    if (state.input_watch == 0 && state.output_watch == 0)
        return;
    if (!serial.line_open || !state.device || state.device->peer_gone()) {
        stop_watching();
        return;
    }
    short input_events = 0;
    short output_events = 0;
    if (state.interrupts_enabled) {
        input_events = static_cast<short>(POLLRDHUP | (serial.rts_dropped ? 0 : POLLIN));
        if (output_waiting() && !serial.xoff_held && !serial.output_held)
            output_events = POLLOUT;
    }
    platform::event_loop().set_watch_events(state.input_watch, input_events);
    platform::event_loop().set_watch_events(state.output_watch, output_events);
}

// A definite hang-up: end of file, a hang-up reported by the descriptor, a fatal error, the
// hang-up signal, or our own hang-up of a stream.
void lose_carrier()
{
    auto& state = line();
    auto& serial = serial_state();
    if (state.device)
        state.device->mark_peer_gone();
    serial.tx_head = serial.tx_tail = serial.tx_count = 0;
    state.encoded.clear();
    serial.transmitting = false;
    stop_watching();
    auto& info = driver_settings();
    if (!info.carrier_lost) {
        info.carrier_lost = true;
        info.exit_reason = EXIT_CARRIER_LOST;
    }
    info.session_ended = true;
}

void set_rts_dropped(bool dropped)
{
    auto& serial = serial_state();
    if (serial.rts_dropped == dropped)
        return;
    serial.rts_dropped = dropped;
    drive_request_to_send(!dropped);
    update_watches();
}

// The transmitter-empty interrupt: one burst of what the descriptor takes now.
void transmit_pending()
{
    auto& state = line();
    auto& serial = serial_state();
    if (!device_usable() || !state.interrupts_enabled)
        return;
    if (!output_waiting() || serial.xoff_held) {
        serial.transmitting = false;
        update_watches();
        return;
    }
    if (MODEM_STATUS() != MODEM_READY) {
        // Clear-to-send is off or the carrier is gone: the burst stops before its first byte.
        // No descriptor says when clear-to-send comes back, so the lines are read again at the
        // next tick, as the modem-status interrupt would have told.
        serial.transmitting = false;
        update_watches();
        platform::event_loop().wake_no_later_than(platform::clock().monotonic_us() + platform::TICK_US);
        return;
    }
    std::size_t written = 0;
    if (codecs_on()) {
        // The ring empties into the encoded buffer a run at a time, and only once the device
        // has taken all that was encoded before.
        for (;;) {
            written += send_encoded();
            if (!state.encoded.empty() || serial.tx_count == 0)
                break;
            std::uint16_t run = static_cast<std::uint16_t>(TX_QUEUE_SIZE - serial.tx_tail);
            if (run > serial.tx_count)
                run = serial.tx_count;
            encode_for_line(
                std::string_view(reinterpret_cast<const char*>(&serial.transmit_queue[serial.tx_tail]), run),
                state.encoded);
            serial.tx_tail = static_cast<std::uint16_t>((serial.tx_tail + run) & TX_QUEUE_MASK);
            serial.tx_count = static_cast<std::uint16_t>(serial.tx_count - run);
        }
    }
    while (!codecs_on() && serial.tx_count > 0) {
        std::uint16_t run = static_cast<std::uint16_t>(TX_QUEUE_SIZE - serial.tx_tail);
        if (run > serial.tx_count)
            run = serial.tx_count;
        std::size_t sent = state.device->write_some(&serial.transmit_queue[serial.tx_tail], run);
        if (sent == 0)
            break;
        serial.tx_tail = static_cast<std::uint16_t>((serial.tx_tail + sent) & TX_QUEUE_MASK);
        serial.tx_count = static_cast<std::uint16_t>(serial.tx_count - sent);
        written += sent;
    }
    state.bytes_handed_over += written;
    serial.transmitting = written > 0 && output_waiting();
    if (state.device->peer_gone())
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
    set_rts_dropped(false);
    if (serial.rx_count >= RX_QUEUE_SIZE - 1) {
        serial.rx_tail = static_cast<std::uint16_t>((serial.rx_tail + 1) & RX_QUEUE_MASK);
        --serial.rx_count;
    }
    serial.receive_queue[serial.rx_head] = byte;
    serial.rx_head = static_cast<std::uint16_t>((serial.rx_head + 1) & RX_QUEUE_MASK);
    ++serial.rx_count;
    if (serial.rx_count >= RX_RTS_OFF_AT)
        set_rts_dropped(true);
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
    auto& state = line();
    auto& serial = serial_state();
    if (!state.device)
        return;
    if (revents & POLLIN) {
        // Read no more than the ring takes before flow control holds the caller back, so that
        // typed-ahead keys wait in the descriptor instead of being lost.
        std::uint8_t bytes[RX_QUEUE_SIZE];
        std::size_t room = serial.rx_count < RX_RTS_OFF_AT ? RX_RTS_OFF_AT - serial.rx_count : 1;
        std::size_t got = state.device->read_some(bytes, room);
        bool resumed = false;
        if (codecs_on()) {
            // Decoding never makes more bytes than it was given, so the ring's room still holds.
            std::string_view raw(reinterpret_cast<const char*>(bytes), got);
            std::string data;
            if (state.telnet) {
                std::string replies;
                state.telnet->decode(raw, data, replies);
                if (!replies.empty()) {
                    // The answers go out after what was encoded before, never inside it.
                    state.encoded += replies;
                    send_encoded();
                }
            } else {
                data.assign(raw);
            }
            if (state.utf8) {
                std::string translated;
                state.utf8->decode(data, translated);
                data = std::move(translated);
            }
            for (char byte : data)
                resumed = receive_interrupt(static_cast<std::uint8_t>(byte)) || resumed;
        } else {
            for (std::size_t i = 0; i < got; ++i)
                resumed = receive_interrupt(bytes[i]) || resumed;
        }
        if (resumed)
            transmit_pending();
    }
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) || ((revents & POLLRDHUP) && !(revents & POLLIN)))
        state.device->mark_peer_gone();
    if (state.device->peer_gone())
        lose_carrier();
    else
        update_watches();
}

void on_output_ready(short revents)
{
    auto& state = line();
    if (!state.device)
        return;
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        state.device->mark_peer_gone();
        lose_carrier();
        return;
    }
    transmit_pending();
}

// Queuing a byte; false when the queue, holding 2047, refuses it.
bool queue_byte(std::uint8_t byte)
{
    auto& serial = serial_state();
    if (serial.tx_count >= TX_QUEUE_SIZE - 1) {
        ++serial.refused_count;
        update_watches();
        return false;
    }
    serial.transmit_queue[serial.tx_head] = byte;
    serial.tx_head = static_cast<std::uint16_t>((serial.tx_head + 1) & TX_QUEUE_MASK);
    ++serial.tx_count;
    return true;
}

void poll_keyboard()
{
    if (serial_hooks().poll_keyboard)
        serial_hooks().poll_keyboard();
}

// One pass of the event loop that does not wait.
void service_now()
{
    platform::event_loop().run_once(platform::clock().monotonic_us());
}

// One pass of the event loop while the line sends: it waits, until the line takes more bytes
// (the output descriptor is watched while bytes wait), a tick the timer needs or `longest_us`,
// only when the pass's own write left bytes in the ring. A line that took all of them is
// never waited on.
void service_while_sending(std::int64_t longest_us)
{
    platform::event_loop().run_once(platform::clock().monotonic_us() + longest_us,
        [] { return !output_waiting() || serial_state().last_byte_ctrl_k; });
}

void pause_us(std::int64_t span_us, const std::function<bool()>& over)
{
    platform::event_loop().service_until(platform::clock().monotonic_us() + span_us, over);
}

// Nothing left in the queue or in the device: what the UART's empty holding register said.
bool everything_sent()
{
    const auto& device = line().device;
    return !output_waiting() && (!device || device->peer_gone() || device->bytes_not_yet_sent() == 0);
}

bool clear_to_send()
{
    const auto& device = line().device;
    return !device || device->read_modem_lines().clear_to_send;
}

void output_lost_with_carrier()
{
    auto& info = driver_settings();
    serial_state().output_held = true;
    info.session_ended = true;
    info.carrier_lost = true;
}

// The wait of SERIAL_SEND_TEXT when the queue refuses a byte; false stops the whole text.
bool wait_for_room()
{
    auto& serial = serial_state();
    auto& info = driver_settings();
    std::uint16_t rounds = serial.tx_count != 0 ? serial.tx_count : SEND_WAIT_ROUNDS_WHEN_EMPTY;
    bool released = false;
    for (std::uint16_t round = 0; round < rounds; ++round) {
        if (info.session_ended)
            return false;
        if (!serial.xoff_held) {
            released = true;
            break;
        }
        pause_us(SEND_WAIT_PAUSE_US, [&] { return !serial.xoff_held || info.session_ended; });
        poll_keyboard();
        update_watches();
    }
    if (!released) {
        // The rounds' own test once more, so that a hang-up, a time-out or the sysop's exit in
        // the last pause is not forgotten below.
        if (info.session_ended)
            return false;
        if (MODEM_STATUS() == MODEM_CARRIER_LOST) {
            output_lost_with_carrier();
            return false;
        }
    }
    // session_ended is clear here (tested just above) and carrier_lost never comes without it.
    serial.refused_count = 0;
    serial.output_held = false;
    for (;;) {
        // The sender's own pause bounds the wait; a writable line or a drained ring ends it.
        service_while_sending(SEND_WAIT_PAUSE_US);
        if (timer_state().keyboard_timed_out)
            return false;
        if (MODEM_STATUS() == MODEM_CARRIER_LOST) {
            output_lost_with_carrier();
            return false;
        }
        update_watches();
        if (!serial.transmitting || serial.last_byte_ctrl_k)
            break;
    }
    serial.refused_count = 0;
    return true;
}

// DRAIN_OUTPUT's steps; 0 when output has gone (or there is no point waiting), 1 when it
// gave up after five stalled rounds.
int drain()
{
    auto& serial = serial_state();
    auto& info = driver_settings();
    enum class Step { check_carrier, poll_keys, check_transmitting, pause_rounds, check_sent };
    std::uint16_t stalled_rounds = 0;
    Step step = Step::check_carrier;
    for (;;) {
        switch (step) {
        case Step::check_carrier:
            if (serial.carrier_watch && info.carrier_lost)
                return 0;
            step = Step::poll_keys;
            break;
        case Step::poll_keys:
            poll_keyboard();
            if (info.session_ended)
                return 0;
            step = Step::check_transmitting;
            break;
        case Step::check_transmitting:
            step = Step::pause_rounds;
            if (serial.transmitting) {
                if (serial.tx_count == 0) {
                    step = Step::check_sent;
                } else if (clear_to_send()) {
                    stalled_rounds = 0;
                    service_while_sending(DRAIN_PAUSE_US);
                    step = Step::check_carrier;
                }
            }
            break;
        case Step::pause_rounds: {
            poll_keyboard();
            ++stalled_rounds;
            bool sent = false;
            for (std::uint16_t pause = 0; pause < serial.drain_patience && !sent; ++pause) {
                pause_us(DRAIN_PAUSE_US, [&] { return everything_sent() || info.session_ended; });
                if (serial_hooks().on_drain_pause)
                    serial_hooks().on_drain_pause(stalled_rounds);
                poll_keyboard();
                if (info.session_ended)
                    return 0;
                sent = everything_sent();
            }
            if (sent)
                step = Step::check_sent;
            else if (stalled_rounds == DRAIN_STALLED_ROUNDS)
                return 1;
            else
                step = Step::poll_keys;
            break;
        }
        case Step::check_sent:
            if (everything_sent())
                return 0;
            step = Step::pause_rounds;
            break;
        }
    }
}

// A byte straight to the device, past the queue; one the device will not take now goes into
// the emptied queue, so that the drain after it waits for it.
void write_directly(std::uint8_t byte)
{
    auto& device = line().device;
    if (!device_usable())
        return;
    if (device->write_some(&byte, 1) == 1)
        return;
    if (device->peer_gone())
        lose_carrier();
    else
        queue_byte(byte);
}

void report_line_problem(const std::string& problem)
{
    // The caller is on a serial device, so standard error is the sysop's, not the caller's.
    if (!problem.empty())
        std::fprintf(stderr, "vpoker: %s\n", problem.c_str());
}

// No carrier at open, or no line to open: the door ends at once with DTR dropped, and no
// serial interrupt is used.
void carrier_absent_at_open()
{
    auto& state = line();
    driver_settings().session_ended = true;
    driver_settings().carrier_lost = true;
    serial_state().line_open = false;
    LOWER_DTR();
    if (state.device)
        state.device->close(LineDevice::ModemLinesOnClose::as_they_are);
    state.device.reset();
}

// The codecs the sysop's options ask for, fresh for a line just opened; a telnet line's
// opening negotiation goes out at once.
void set_up_codecs()
{
    auto& state = line();
    state.encoded.clear();
    state.telnet.reset();
    state.utf8.reset();
    if (line_choice.utf8)
        state.utf8.emplace();
    if (line_choice.telnet) {
        state.telnet.emplace();
        state.telnet->start(state.encoded);
        if (state.device)
            send_encoded();
    }
}

// Every pass of the loop writes what is queued before it waits.
void install_transmit_hook()
{
    auto& state = line();
    if (state.before_wait_installed)
        return;
    state.before_wait_installed = true;
    platform::event_loop().add_before_wait(transmit_pending);
}

void open_the_line()
{
    auto& state = line();
    auto& serial = serial_state();
    LinePlan plan = choose_line(line_choice, port_option(), serial_device_search());
    std::string problem = plan.problem;
    state.data_terminal_ready.reset();
    state.request_to_send.reset();
    state.interrupts_enabled = false;
    if (line_choice.source == LineSource::connect_back)
        state.device = open_connected_device(line_choice.connect_host, line_choice.connect_number, problem);
    else if (plan.standard_streams)
        state.device = open_stream_device(state.stream_input_fd, state.stream_output_fd);
    else if (!plan.device_path.empty())
        state.device = open_tty_device(plan.device_path, problem);
    if (!state.device) {
        report_line_problem(problem);
        carrier_absent_at_open();
        return;
    }
    RAISE_DTR();
    bool carrier = !state.device->probe_peer_gone() && state.device->read_modem_lines().carrier_detect;
    if (!carrier) {
        carrier_absent_at_open();
        return;
    }
    serial.line_open = true;
    set_up_codecs();
    state.input_watch = platform::event_loop().watch(state.device->input_descriptor(), 0, on_input_ready);
    state.output_watch = platform::event_loop().watch(state.device->output_descriptor(), 0, on_output_ready);
    update_watches();
    install_transmit_hook();
}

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

void reset_serial_driver()
{
    auto& state = line();
    if (state.device)
        state.device->close(LineDevice::ModemLinesOnClose::as_they_are);
    state = Line {};
    serial_state() = SerialState {};
    serial_hooks() = SerialHooks {};
}

void set_line_descriptors(int input_fd, int output_fd)
{
    line().stream_input_fd = input_fd;
    line().stream_output_fd = output_fd;
}

bool line_peer_gone()
{
    return line().device && line().device->peer_gone();
}

void mark_line_peer_gone()
{
    if (serial_state().line_open && line().device && !line().device->peer_gone())
        lose_carrier();
}

bool line_carrier_detected()
{
    auto& device = line().device;
    return !device || device->read_modem_lines().carrier_detect;
}

bool line_has_modem_lines()
{
    return line().device && line().device->has_modem_lines();
}

bool line_carrier_needs_reading()
{
    return line().device && line().device->carrier_loss_unreported();
}

void OPEN_LINE(int)
{
    // The COM port number picks no device here: see choose_line for what does.
    auto& serial = serial_state();
    if (!driver_settings().local_mode)
        open_the_line();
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
    auto& state = line();
    // A device left from a failed open has had its DTR dropped already; it is only let go.
    auto modem_lines = LineDevice::ModemLinesOnClose::as_they_are;
    if (serial.line_open && !driver_settings().local_mode) {
        serial.drain_patience = serial.tx_count > 0 ? serial.tx_count : 1;
        serial.carrier_watch = true;
        RESUME_TIMER();
        // The UART sent while the main line worked; here bytes go only when the loop runs, so
        // it runs once, without waiting, before the drain and again before the line is let go.
        // A drain cut short (the key poll inside it finds the time used up again) still leaves
        // the closing message with the caller.
        service_now();
        int drained = DRAIN_OUTPUT();
        if (drained == 0 && serial.tx_count > 0)
            service_now();
        serial.output_held = drained != 0;
        modem_lines = driver_settings().carrier_lost ? LineDevice::ModemLinesOnClose::request_to_send_off
                                                     : LineDevice::ModemLinesOnClose::as_found;
    }
    stop_watching();
    state.interrupts_enabled = false;
    if (state.device)
        state.device->close(modem_lines);
    state.device.reset();
    state.encoded.clear();
    state.telnet.reset();
    state.utf8.reset();
    serial.line_open = false;
    if (serial.handlers_installed) {
        close_monitor_socket();
        remove_timer_handlers();
        detach_local_console();
        serial.handlers_installed = false;
    }
}

void SERIAL_SEND_CHAR(std::uint8_t byte)
{
    if (!line_usable() || caller_gone())
        return;
    queue_byte(byte);
    update_watches();
}

void SERIAL_SEND_TEXT(std::string_view text)
{
    if (!line_usable() || caller_gone())
        return;
    for (char character : text) {
        auto byte = static_cast<std::uint8_t>(character);
        while (!queue_byte(byte)) {
            line().text_waiting_for_room = true;
            const bool room = wait_for_room();
            line().text_waiting_for_room = false;
            if (!room)
                return;
        }
    }
    update_watches();
}

bool line_text_waiting_for_room()
{
    return line().text_waiting_for_room;
}

std::uint64_t line_bytes_handed_over()
{
    return line().bytes_handed_over;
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
        set_rts_dropped(false);
    return byte;
}

std::uint16_t SERIAL_BYTES_WAITING()
{
    return serial_state().rx_count;
}

int DRAIN_OUTPUT()
{
    if (!line_usable() || !line().device)
        return 0;
    int result = drain();
    serial_state().output_held = result != 0;
    return result;
}

void FLUSH_OUTPUT()
{
    auto& serial = serial_state();
    // What was encoded has left the ring, as bytes in a UART's FIFO had: cutting it could
    // leave half a telnet command or half a character on the line.
    serial.tx_head = serial.tx_tail = serial.tx_count = 0;
    serial.xoff_held = false;
    update_watches();
}

void SEND_MODEM_COMMAND(std::string_view text)
{
    auto& serial = serial_state();
    if (!line_usable())
        return;
    serial.tx_tail = serial.tx_head;
    serial.tx_count = 0;
    serial.carrier_watch = false;
    serial.drain_patience = MODEM_COMMAND_PATIENCE;
    for (char character : text) {
        write_directly(static_cast<std::uint8_t>(character));
        DRAIN_OUTPUT();
    }
}

void UART_START()
{
    auto& state = line();
    auto& serial = serial_state();
    if (!state.device)
        return;
    state.interrupts_enabled = true;
    serial.fifo_depth = state.device->fifo_depth();
    drive_data_terminal_ready(true);
    drive_request_to_send(!serial.rts_dropped);
    update_watches();
}

void RAISE_DTR()
{
    UART_START();
    serial_state().dtr_on = true;
}

void LOWER_DTR()
{
    auto& state = line();
    serial_state().dtr_on = false;
    if (!state.device)
        return;
    state.interrupts_enabled = false;
    if (state.device->has_modem_lines()) {
        drive_data_terminal_ready(false);
        drive_request_to_send(false);
        update_watches();
        return;
    }
    // A stream has no DTR: dropping it hangs the connection up, and that is a definite
    // hang-up like any other on a stream.
    if (!state.device->peer_gone())
        state.device->hang_up();
    lose_carrier();
}

int MODEM_STATUS()
{
    auto& state = line();
    auto& serial = serial_state();
    ModemLines lines;
    if (state.device) {
        if (state.device->has_modem_lines()) {
            // Each query writes the modem control as MCR 0Bh did: DTR on, RTS on unless input
            // flow control holds it off, and the serial interrupt enabled.
            drive_data_terminal_ready(true);
            drive_request_to_send(!serial.rts_dropped);
            state.interrupts_enabled = true;
            serial.dtr_on = true;
        }
        lines = state.device->read_modem_lines();
    }
    serial.dsr_on = lines.data_set_ready;
    serial.dcd_on = lines.carrier_detect;
    if (lines.clear_to_send) {
        serial.output_held = false;
        return !lines.carrier_detect && serial.carrier_watch ? MODEM_CARRIER_LOST : MODEM_READY;
    }
    serial.output_held = true;
    return lines.carrier_detect ? MODEM_CLEAR_TO_SEND_OFF : MODEM_CARRIER_LOST;
}

void send_byte_directly(std::uint8_t byte)
{
    auto& device = line().device;
    if (!device_usable())
        return;
    device->write_some(&byte, 1);
    if (device->peer_gone())
        lose_carrier();
}

void install_line_device_for_test(std::unique_ptr<LineDevice> device)
{
    auto& state = line();
    stop_watching();
    if (state.device)
        state.device->close(LineDevice::ModemLinesOnClose::as_they_are);
    state.device = std::move(device);
    state.data_terminal_ready.reset();
    state.request_to_send.reset();
    state.interrupts_enabled = state.device != nullptr;
    serial_state().line_open = state.device != nullptr;
    set_up_codecs();
    install_transmit_hook();
}

void receive_bytes_for_test(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        receive_interrupt(bytes[i]);
}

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
