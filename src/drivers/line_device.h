// What the serial driver asks of the thing the caller is on, whether a stream (standard input
// and output, a pipe, a socket, a pty) or a real serial port, and the rule that picks which one
// a session uses.
#pragma once

#include "drivers/line_choice.h"
#include "drivers/port_option.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace drivers {

// The modem-status lines as the driver reads them.
struct ModemLines {
    bool clear_to_send = true;
    bool data_set_ready = true;
    bool carrier_detect = true;
};

// A line device: non-blocking bytes both ways, plus the modem lines where there are wires. A
// device without modem lines follows the stream rules: clear-to-send is always on, data set
// ready and carrier mean that the peer is still there, and dropping DTR hangs it up.
class LineDevice {
public:
    virtual ~LineDevice() = default;

    virtual int input_descriptor() const = 0;
    virtual int output_descriptor() const = 0;
    // Bytes read or written now, 0 when none; a hang-up shows in peer_gone().
    virtual std::size_t read_some(std::uint8_t* buffer, std::size_t capacity) = 0;
    virtual std::size_t write_some(const std::uint8_t* bytes, std::size_t count) = 0;
    // End of file, a hang-up or a fatal error was seen: the caller is gone for good.
    virtual bool peer_gone() const = 0;
    virtual void mark_peer_gone() = 0;
    // Looks, without waiting, for a hang-up that is already there (used at open).
    virtual bool probe_peer_gone() = 0;

    virtual bool has_modem_lines() const = 0;
    // Whether a dropped carrier is left for the driver to find by reading carrier detect: a
    // port whose tty ignores the line (CLOCAL). Elsewhere the hang-up is reported as it happens
    // (a stream's end, the kernel's hang-up of a tty).
    virtual bool carrier_loss_unreported() const = 0;
    virtual ModemLines read_modem_lines() = 0;
    // Nothing on a device without modem lines.
    virtual void set_data_terminal_ready(bool on) = 0;
    virtual void set_request_to_send(bool on) = 0;

    // Output the device has taken but not yet put on the wire.
    virtual std::size_t bytes_not_yet_sent() const = 0;
    // 15 where the line moves bursts (a FIFO UART, or any stream), 1 for a UART without a FIFO.
    virtual std::uint16_t fifo_depth() const = 0;

    // A stream's way of dropping DTR: our end lets go of the connection.
    virtual void drop_connection() = 0;

    enum class ModemLinesOnClose {
        as_found, // DTR and RTS as they were at open
        request_to_send_off, // DTR as found, RTS off (after a lost carrier)
        as_they_are, // untouched (DTR already dropped because no carrier came)
    };
    // Puts the device's settings back as they were found, and lets go of it.
    virtual void close(ModemLinesOnClose modem_lines) = 0;
};

// The stream line on the given descriptors.
std::unique_ptr<LineDevice> open_stream_device(int input_fd, int output_fd);
// A TCP connection to a loopback host (see is_loopback_host) at the given port number, made
// now; null, with the reason in `problem`, when it cannot be made. The socket is closed with
// the device.
std::unique_ptr<LineDevice> open_connected_device(
    const std::string& host, std::uint16_t number, std::string& problem);
// "localhost", an address of 127.0.0.0/8 or ::1: the only hosts a door connects back to.
bool is_loopback_host(const std::string& host);
// The tty at the path; null, with the reason in `problem`, when it cannot be opened or is not
// a terminal.
std::unique_ptr<LineDevice> open_tty_device(const std::string& path, std::string& problem);

// Which line the session uses.
struct LinePlan {
    bool standard_streams = true;
    std::string device_path; // the tty to open when not on the standard streams
    std::string problem; // why there is no device to open (device_path then empty)
};

// The rule, in order:
//   0. --connect=HOST:NUMBER: the connection to that listener (opened apart, by
//      open_connected_device; the plan names no device).
//   1. --stdio: standard input and output, whatever a port option or the drop file says.
//   2. --serial-device=PATH: that device.
//   3. A port option PORT:base:irq: the serial device at that base address, found by asking
//      each ttyS device of the search directory (find_serial_device).
//   4. Otherwise standard input and output. The drop file's COM port never moves the caller
//      off them: on Linux a BBS hands a native door its caller on standard input and output
//      (a pty or a socket) and writes COM1 or COM0 into the drop file all the same.
// A port option that is malformed or asks for FOSSIL fails before the line is chosen (codes 7
// and 8 of the option check), whatever the choice.
LinePlan choose_line(const LineChoice& choice, const PortOption& option, const SerialDeviceSearch& search);

} // namespace drivers
