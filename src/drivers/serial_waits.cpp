// The serial driver's waits: a sender's wait for room in the transmit ring (XOFF, a low
// clear-to-send, a slow line), the drain's rounds before the line is let go, and the modem
// command written byte by byte. Each wait runs the event loop, so the line, the timer and the
// sysop's keys are served meanwhile.
#include "drivers/driver_settings.h"
#include "drivers/monitor_publisher.h"
#include "drivers/serial_driver.h"
#include "drivers/serial_parts.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

#include <functional>

namespace drivers {

namespace {

void poll_keyboard()
{
    if (serial_hooks().poll_keyboard)
        serial_hooks().poll_keyboard();
}

// One pass of the event loop while the line sends: it waits, until the line takes more bytes
// (the output descriptor is watched while bytes wait), a tick the timer needs or `longest_us`,
// only when the pass's own write left bytes in the ring. A line that took all of them is
// never waited on.
void service_while_sending(const SerialState& serial, std::int64_t longest_us)
{
    platform::event_loop().run_once(platform::clock().monotonic_us() + longest_us,
        [&serial] { return !output_waiting(serial) || serial.last_byte_ctrl_k; });
}

// A pause of the senders and of the drain, in which the line is served as a UART sends on
// while the CPU waits: at least one pass of the loop, however late the pause comes to look. A
// pause whose span has gone by before its first pass (a process that did not run for that
// long, a clock run many times faster) would otherwise serve the line not once, and the drain
// would count as stalled a pause in which nothing had been offered to the device.
void pause_us(std::int64_t span_us, const std::function<bool()>& over)
{
    auto& loop = platform::event_loop();
    const std::int64_t deadline_us = platform::clock().monotonic_us() + span_us;
    loop.run_once(deadline_us, over);
    loop.service_until(deadline_us, over);
}

// Nothing left in the queue or in the device: what the UART's empty holding register said.
bool everything_sent(const SerialState& serial)
{
    const LineDevice* device = line_device();
    return !output_waiting(serial) && (!device || device->peer_gone() || device->bytes_not_yet_sent() == 0);
}

bool clear_to_send()
{
    LineDevice* device = line_device();
    return !device || device->read_modem_lines().clear_to_send;
}

void output_lost_with_carrier(SerialState& serial)
{
    auto& info = driver_settings();
    serial.output_held = true;
    info.session_ended = true;
    info.carrier_lost = true;
}

// The wait of SERIAL_SEND_TEXT when the queue refuses a byte; false stops the whole text.
bool wait_for_room(SerialState& serial)
{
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
        update_watches(serial);
    }
    if (!released) {
        // The rounds' own test once more, so that a hang-up, a time-out or the sysop's exit in
        // the last pause is not forgotten below.
        if (info.session_ended)
            return false;
        if (MODEM_STATUS() == MODEM_CARRIER_LOST) {
            output_lost_with_carrier(serial);
            return false;
        }
    }
    // session_ended is clear here (tested just above) and carrier_lost never comes without it.
    serial.refused_count = 0;
    serial.output_held = false;
    for (;;) {
        // The sender's own pause bounds the wait; a writable line or a drained ring ends it.
        service_while_sending(serial, SEND_WAIT_PAUSE_US);
        if (timer_state().keyboard_timed_out)
            return false;
        if (MODEM_STATUS() == MODEM_CARRIER_LOST) {
            output_lost_with_carrier(serial);
            return false;
        }
        update_watches(serial);
        if (!serial.transmitting || serial.last_byte_ctrl_k)
            break;
    }
    serial.refused_count = 0;
    return true;
}

// DRAIN_OUTPUT's steps; 0 when output has gone (or there is no point waiting), 1 when it
// gave up after five stalled rounds.
int drain(SerialState& serial)
{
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
                    service_while_sending(serial, DRAIN_PAUSE_US);
                    step = Step::check_carrier;
                }
            }
            break;
        case Step::pause_rounds: {
            poll_keyboard();
            ++stalled_rounds;
            bool sent = false;
            for (std::uint16_t pause = 0; pause < serial.drain_patience && !sent; ++pause) {
                pause_us(DRAIN_PAUSE_US, [&] { return everything_sent(serial) || info.session_ended; });
                if (serial_hooks().on_drain_pause)
                    serial_hooks().on_drain_pause(stalled_rounds);
                poll_keyboard();
                if (info.session_ended)
                    return 0;
                sent = everything_sent(serial);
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
            if (everything_sent(serial))
                return 0;
            step = Step::pause_rounds;
            break;
        }
    }
}

} // namespace

void service_now()
{
    platform::event_loop().run_once(platform::clock().monotonic_us());
}

void SERIAL_SEND_TEXT(std::string_view text)
{
    auto& serial = serial_state();
    if (!line_usable(serial) || caller_gone())
        return;
    for (char character : text) {
        auto byte = static_cast<std::uint8_t>(character);
        while (!queue_byte(serial, byte)) {
            caller_text_waiting_for_room(true);
            const bool room = wait_for_room(serial);
            caller_text_waiting_for_room(false);
            if (!room)
                return;
        }
    }
    update_watches(serial);
}

int DRAIN_OUTPUT()
{
    auto& serial = serial_state();
    if (!line_usable(serial) || !line_device())
        return 0;
    int result = drain(serial);
    serial.output_held = result != 0;
    return result;
}

void SEND_MODEM_COMMAND(std::string_view text)
{
    auto& serial = serial_state();
    if (!line_usable(serial))
        return;
    serial.tx_tail = serial.tx_head;
    serial.tx_count = 0;
    serial.carrier_watch = false;
    serial.drain_patience = MODEM_COMMAND_PATIENCE;
    for (char character : text) {
        write_directly(serial, static_cast<std::uint8_t>(character));
        DRAIN_OUTPUT();
    }
}

} // namespace drivers
