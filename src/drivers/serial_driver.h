// The caller's line: a 2048-byte transmit ring and a 128-byte receive ring in front of a line
// device, with the receive rules of the serial line (Ctrl-K, XOFF and the any-byte resume,
// input flow control at 96 and 64 queued bytes), the waits of the senders and of the drain,
// DTR and the modem status. The descriptor's readiness is the serial interrupt; the event loop
// runs it.
#pragma once

#include "drivers/line_status.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace drivers {

class LineDevice;

inline constexpr std::uint16_t TX_QUEUE_SIZE = 2048;
inline constexpr std::uint16_t TX_QUEUE_MASK = 0x7FF;
inline constexpr std::uint16_t RX_QUEUE_SIZE = 128;
inline constexpr std::uint16_t RX_QUEUE_MASK = 0x7F;
inline constexpr std::uint16_t RX_RTS_OFF_AT = 96;
inline constexpr std::uint16_t RX_RTS_ON_AT = 64;

inline constexpr std::uint8_t CTRL_K = 0x0B;
inline constexpr std::uint8_t XOFF = 0x13;

// The waits of the senders and of the drain.
inline constexpr std::int64_t SEND_WAIT_PAUSE_US = 200'000;
inline constexpr std::uint16_t SEND_WAIT_ROUNDS_WHEN_EMPTY = 200;
inline constexpr std::int64_t DRAIN_PAUSE_US = 55'000;
inline constexpr std::uint16_t DRAIN_STALLED_ROUNDS = 5;
inline constexpr std::uint16_t DRAIN_PATIENCE_AT_START = 100;
inline constexpr std::uint16_t MODEM_COMMAND_PATIENCE = 5;

// MODEM_STATUS results.
inline constexpr int MODEM_READY = 0;
inline constexpr int MODEM_CLEAR_TO_SEND_OFF = 1;
inline constexpr int MODEM_CARRIER_LOST = 3;

struct SerialState {
    bool line_open = false;
    std::array<std::uint8_t, TX_QUEUE_SIZE> transmit_queue {};
    std::uint16_t tx_head = 0;
    std::uint16_t tx_tail = 0;
    std::uint16_t tx_count = 0;
    bool transmitting = false;
    std::uint16_t refused_count = 0;
    std::array<std::uint8_t, RX_QUEUE_SIZE> receive_queue {};
    std::uint16_t rx_head = 0;
    std::uint16_t rx_tail = 0;
    std::uint16_t rx_count = 0;
    bool rts_dropped = false;
    bool xoff_held = false;
    bool resume_pending = false;
    bool last_byte_ctrl_k = false;
    bool carrier_watch = false;
    bool output_held = false;
    bool dsr_on = false;
    bool dcd_on = false;
    bool dtr_on = false;
    std::uint16_t drain_patience = DRAIN_PATIENCE_AT_START;
    std::uint16_t fifo_depth = 1;
    bool handlers_installed = false;
};

SerialState& serial_state();

// Hooks the layers above register: a byte from the caller restarts the inactivity count, and
// the driver's waits poll the keyboard so the sysop's keys still act (KEY_MATCHES).
struct SerialHooks {
    std::function<void()> on_byte_received;
    std::function<void()> poll_keyboard;
    // Called after each 55 ms pause of the drain with its count of stalled rounds, so that
    // tests can count the pauses and rounds without timing them.
    std::function<void(std::uint16_t stalled_rounds)> on_drain_pause;
};
SerialHooks& serial_hooks();

// Opens the line the sysop chose (line_choice.h, the port option; see choose_line) and installs
// the timer, break and console handlers. In local mode only the handlers are installed. A
// line without carrier, or a serial device that cannot be opened, ends the session at once
// (session_ended and carrier_lost) with DTR dropped.
void OPEN_LINE(int com_port);
// Opens the line on a device already made, as OPEN_LINE opens the one it picks: any device
// before it let go, DTR raised, the carrier looked for, the codecs the sysop's options ask for
// set up and the device's descriptors watched. No device, or one without carrier, ends the
// session at once (session_ended and carrier_lost) with DTR dropped.
void open_line_on(std::unique_ptr<LineDevice> device);
void CLOSE_LINE();
void SERIAL_SEND_TEXT(std::string_view text);
void SERIAL_SEND_CHAR(std::uint8_t byte);
std::uint8_t SERIAL_READ_BYTE();
std::uint16_t SERIAL_BYTES_WAITING();
int DRAIN_OUTPUT();
void FLUSH_OUTPUT();
void SEND_MODEM_COMMAND(std::string_view text);
void RAISE_DTR();
void LOWER_DTR();
int MODEM_STATUS();
// Restarts the line after the sysop's shell: the serial interrupt, DTR and RTS, and the FIFO
// depth read again.
void UART_START();

// The descriptors of the standard-streams line (standard input and output unless a test
// sets others); set before OPEN_LINE.
void set_line_descriptors(int input_fd, int output_fd);

// Whether the line has modem lines at all (a real serial port): the hang-up has modem steps.
bool line_has_modem_lines();

} // namespace drivers
