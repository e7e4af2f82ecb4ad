// The serial driver over a line device: the device and its watches, the line's opening and
// closing, and the interrupts' dispatch. The rings' rules, the transmitter, the senders' and the
// drain's waits, the codecs and the modem control each have a file of their own (serial_*.cpp).
//
// How the UART's parts map onto a descriptor:
//   - the received-data interrupt is the input descriptor being readable; input flow control
//     stops reading it while 96 or more bytes wait (so a stream holds the caller back in its
//     own buffer) and, on a port with modem lines, really drops RTS;
//   - the transmitter-empty interrupt is the output descriptor being writable, and every pass
//     of the event loop before it waits (serial_transmit.cpp);
//   - OUT2, which gated the UART's interrupt line, is the modem control's interrupt gate: on
//     from UART_START until DTR is lowered (serial_modem.cpp).
// On a telnet or UTF-8 line the codecs sit between the rings and the device: the rings hold
// the door's code page 437 bytes as on any other line.
#include "drivers/serial_driver.h"

#include "drivers/driver_settings.h"
#include "drivers/line_choice.h"
#include "drivers/line_device.h"
#include "drivers/local_console.h"
#include "drivers/monitor_publisher.h"
#include "drivers/port_option.h"
#include "drivers/serial_parts.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/file_descriptor.h"
#include "platform/process_state.h"
#include "platform/ready_events.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace drivers {

namespace {

struct LineConnection {
    std::unique_ptr<LineDevice> device;
    int stream_input_fd = platform::STANDARD_INPUT;
    int stream_output_fd = platform::STANDARD_OUTPUT;
    platform::EventLoop::WatchId input_watch = 0;
    platform::EventLoop::WatchId output_watch = 0;
    bool before_wait_installed = false;
};

// The device is closed as the connection goes back to its start, the modem lines as they are.
void close_device(LineConnection& connection)
{
    if (connection.device)
        connection.device->close(LineDevice::ModemLinesOnClose::as_they_are);
}

LineConnection& line()
{
    static platform::ProcessState<LineConnection>& state
        = platform::lasting_state<LineConnection>(platform::ResetStage::session, close_device);
    return *state;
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

void on_input_ready(short revents)
{
    auto& state = line();
    auto& serial = serial_state();
    if (!state.device)
        return;
    if (revents & platform::READY_TO_READ) {
        // Read no more than the ring takes before flow control holds the caller back, so that
        // typed-ahead keys wait in the descriptor instead of being lost.
        std::uint8_t bytes[RX_QUEUE_SIZE];
        std::size_t room = serial.rx_count < RX_RTS_OFF_AT ? RX_RTS_OFF_AT - serial.rx_count : 1;
        std::size_t got = state.device->read_some(bytes, room);
        bool resumed = false;
        if (codecs_on()) {
            // Decoding never makes more bytes than it was given, so the ring's room still holds.
            std::string data = decode_from_line(std::string_view(reinterpret_cast<const char*>(bytes), got));
            for (char byte : data)
                resumed = receive_interrupt(serial, static_cast<std::uint8_t>(byte)) || resumed;
        } else {
            for (std::size_t i = 0; i < got; ++i)
                resumed = receive_interrupt(serial, bytes[i]) || resumed;
        }
        if (resumed)
            transmit_pending(serial);
    }
    if ((revents & (platform::PEER_HUNG_UP | platform::DESCRIPTOR_FAILED | platform::DESCRIPTOR_NOT_OPEN))
        || ((revents & platform::PEER_STOPPED_SENDING) && !(revents & platform::READY_TO_READ)))
        state.device->mark_peer_gone();
    if (state.device->peer_gone())
        lose_carrier(serial);
    else
        update_watches(serial);
}

void on_output_ready(short revents)
{
    auto& state = line();
    auto& serial = serial_state();
    if (!state.device)
        return;
    if (revents & (platform::PEER_HUNG_UP | platform::DESCRIPTOR_FAILED | platform::DESCRIPTOR_NOT_OPEN)) {
        state.device->mark_peer_gone();
        lose_carrier(serial);
        return;
    }
    transmit_pending(serial);
}

void report_line_problem(const std::string& problem)
{
    // The caller is on a serial device, so standard error is the sysop's, not the caller's.
    if (!problem.empty())
        std::fprintf(stderr, "vpoker: %s\n", problem.c_str());
}

// No carrier at open, or no line to open: the door ends at once with DTR dropped, and no
// serial interrupt is used.
void carrier_absent_at_open(SerialState& serial)
{
    auto& state = line();
    driver_settings().session_ended = true;
    driver_settings().carrier_lost = true;
    serial.line_open = false;
    LOWER_DTR();
    if (state.device)
        state.device->close(LineDevice::ModemLinesOnClose::as_they_are);
    state.device.reset();
}

// Every pass of the loop writes what is queued before it waits.
void install_transmit_hook()
{
    auto& state = line();
    if (state.before_wait_installed)
        return;
    state.before_wait_installed = true;
    platform::event_loop().add_before_wait([] { transmit_pending(serial_state()); });
}

void open_the_line()
{
    auto& state = line();
    LinePlan plan = choose_line(line_choice, port_option(), serial_device_search());
    std::string problem = plan.problem;
    std::unique_ptr<LineDevice> device;
    if (line_choice.source == LineSource::connect_back)
        device = open_connected_device(line_choice.connect_host, line_choice.connect_number, problem);
    else if (plan.standard_streams)
        device = open_stream_device(state.stream_input_fd, state.stream_output_fd);
    else if (!plan.device_path.empty())
        device = open_tty_device(plan.device_path, problem);
    if (!device)
        report_line_problem(problem);
    open_line_on(std::move(device));
}

} // namespace

void open_line_on(std::unique_ptr<LineDevice> device)
{
    auto& state = line();
    auto& serial = serial_state();
    stop_watching();
    if (state.device)
        state.device->close(LineDevice::ModemLinesOnClose::as_they_are);
    state.device = std::move(device);
    forget_modem_control();
    if (!state.device) {
        carrier_absent_at_open(serial);
        return;
    }
    RAISE_DTR();
    bool carrier = !state.device->probe_peer_gone() && state.device->read_modem_lines().carrier_detect;
    if (!carrier) {
        carrier_absent_at_open(serial);
        return;
    }
    serial.line_open = true;
    set_up_codecs();
    state.input_watch = platform::event_loop().watch(state.device->input_descriptor(), 0, on_input_ready);
    state.output_watch = platform::event_loop().watch(state.device->output_descriptor(), 0, on_output_ready);
    update_watches(serial);
    install_transmit_hook();
}

LineDevice* line_device()
{
    return line().device.get();
}

bool line_usable(const SerialState& serial)
{
    return serial.line_open && !driver_settings().local_mode;
}

bool device_usable(const SerialState& serial)
{
    const auto& device = line().device;
    return line_usable(serial) && device && !device->peer_gone();
}

bool caller_gone()
{
    return line().device && line().device->peer_gone();
}

void update_watches(const SerialState& serial)
{
    auto& state = line();
    if (state.input_watch == 0 && state.output_watch == 0)
        return;
    if (!serial.line_open || !state.device || state.device->peer_gone()) {
        stop_watching();
        return;
    }
    short input_events = 0;
    short output_events = 0;
    if (line_interrupts_enabled()) {
        input_events = static_cast<short>(
            platform::PEER_STOPPED_SENDING | (serial.rts_dropped ? 0 : platform::READY_TO_READ));
        if (output_waiting(serial) && !serial.xoff_held && !serial.output_held)
            output_events = platform::READY_TO_WRITE;
    }
    platform::event_loop().set_watch_events(state.input_watch, input_events);
    platform::event_loop().set_watch_events(state.output_watch, output_events);
}

void lose_carrier(SerialState& serial)
{
    auto& state = line();
    if (state.device)
        state.device->mark_peer_gone();
    serial.tx_head = serial.tx_tail = serial.tx_count = 0;
    forget_encoded_output();
    serial.transmitting = false;
    stop_watching();
    auto& info = driver_settings();
    if (!info.carrier_lost) {
        info.carrier_lost = true;
        info.exit_reason = EXIT_CARRIER_LOST;
    }
    info.session_ended = true;
}

SerialState& serial_state()
{
    static platform::ProcessState<SerialState>& state
        = platform::lasting_state<SerialState>(platform::ResetStage::records);
    return *state;
}

SerialHooks& serial_hooks()
{
    static platform::ProcessState<SerialHooks>& hooks
        = platform::lasting_state<SerialHooks>(platform::ResetStage::records);
    return *hooks;
}

void set_line_descriptors(int input_fd, int output_fd)
{
    line().stream_input_fd = input_fd;
    line().stream_output_fd = output_fd;
}

void mark_line_peer_gone()
{
    auto& serial = serial_state();
    if (serial.line_open && line().device && !line().device->peer_gone())
        lose_carrier(serial);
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

bool line_transmitting()
{
    return serial_state().transmitting;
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

namespace {

// A BBS that runs the door on a pty relays the master to the caller only while the door runs:
// the moment the door exits it stops reading, and whatever is still in the pty (the closing
// message, often cut inside its colour sequence) never reaches the caller. Linux cannot tell
// the door when the master has read its bytes (the pty's output queue always reads empty), so
// a door whose caller is still there stays this long, in real time whatever the clock's
// scale, once its last byte is written. A relay that reads as bytes come takes them in well
// under a millisecond; the bound leaves room for a loaded machine and stays short of any
// delay a caller or the BBS would notice. A hang-up ends the stay at once.
constexpr std::int64_t RELAY_STAY_REAL_US = 300'000;

void stay_for_a_relay_to_read()
{
    const LineDevice* device = line().device.get();
    if (!device || driver_settings().carrier_lost
        || !platform::is_pseudo_terminal(device->output_descriptor()))
        return;
    auto& clock = platform::clock();
    const auto scaled_stay_us
        = static_cast<std::int64_t>(static_cast<double>(RELAY_STAY_REAL_US) * clock.scale());
    // The session's time stands still meanwhile: the stay is the line's, and a warning bell or
    // a minute counted now would be output after the closing message.
    const bool was_suspended = timer_state().timer_suspended;
    SUSPEND_TIMER();
    platform::event_loop().service_until(
        clock.monotonic_us() + scaled_stay_us, [] { return driver_settings().carrier_lost; });
    timer_state().timer_suspended = was_suspended;
}

} // namespace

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
        // Only output that has all left the door is worth the stay: it ends with the closing
        // message whole, after a complete colour sequence.
        if (!serial.output_held && !output_waiting(serial))
            stay_for_a_relay_to_read();
        modem_lines = driver_settings().carrier_lost ? LineDevice::ModemLinesOnClose::request_to_send_off
                                                     : LineDevice::ModemLinesOnClose::as_found;
    }
    stop_watching();
    set_line_interrupts_enabled(false);
    if (state.device)
        state.device->close(modem_lines);
    state.device.reset();
    drop_codecs();
    serial.line_open = false;
    if (serial.handlers_installed) {
        close_monitor_socket();
        remove_timer_handlers();
        detach_local_console();
        serial.handlers_installed = false;
    }
}

} // namespace drivers
