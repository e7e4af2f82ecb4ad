// A real serial port as a line device: a tty opened by path, in a raw mode that keeps the speed,
// character size, parity and flow-control settings it was found with, its modem lines reached
// through TIOCMGET/TIOCMBIS/TIOCMBIC and its UART described by TIOCGSERIAL. A tty that refuses
// the modem-line calls (a pty does) is used by the stream rules instead.
#pragma once

#include "platform/stream_line.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The lines a modem shows and the two the door drives.
struct ModemLineState {
    bool clear_to_send = false;
    bool data_set_ready = false;
    bool carrier_detect = false;
    bool data_terminal_ready = false;
    bool request_to_send = false;
};

// What the serial driver of the kernel says about the UART behind a tty.
struct SerialPortInfo {
    int type = 0; // the kernel's PORT_ number: 0 no UART known, 4 a 16550A, ...
    unsigned port = 0; // I/O base address
    int irq = 0;
    int transmit_fifo_bytes = 0;
};

// TIOCGSERIAL on an open descriptor; nothing when the device refuses it.
std::optional<SerialPortInfo> query_serial_port(int fd);
// The same for a device path, opened without becoming our controlling terminal and without
// waiting for a carrier, and closed again.
std::optional<SerialPortInfo> query_serial_port_at(const std::string& path);

class TtyLine {
public:
    enum class OpenResult {
        opened,
        cannot_open, // the path could not be opened (errno in open_error())
        not_a_tty,
    };

    TtyLine() = default;
    ~TtyLine() { close(); }
    TtyLine(const TtyLine&) = delete;
    TtyLine& operator=(const TtyLine&) = delete;

    OpenResult open(const std::string& path);
    // Restores the settings the tty had at open and closes it. The modem lines are the
    // driver's to put back first (restore_modem_lines).
    void close();
    bool is_open() const { return fd_ >= 0; }
    int open_error() const { return open_error_; }
    int descriptor() const { return fd_; }

    // The byte path: non-blocking reads and writes with the stream's hang-up rules.
    StreamLine& stream() { return stream_; }
    const StreamLine& stream() const { return stream_; }

    // Whether the modem lines answer; decided at open, and given up for good when the device
    // later refuses a call.
    bool has_modem_lines() const { return has_modem_lines_; }
    // The lines now; nothing when they cannot be read (refused, or the port was hung up, in
    // which case the stream shows the peer gone).
    std::optional<ModemLineState> read_modem_lines();
    void set_data_terminal_ready(bool on);
    void set_request_to_send(bool on);
    // DTR and RTS as they were found at open, except RTS off when asked.
    void restore_modem_lines(bool request_to_send_off);

    // CLOCAL as the BBS left it (the door never changes it): the kernel then ignores the
    // carrier-detect line, and a dropped carrier is seen only by reading the line. Without it
    // the kernel hangs the port up when the carrier drops, which the stream reports.
    bool carrier_ignored_by_kernel() const { return carrier_ignored_by_kernel_; }

    // The UART as TIOCGSERIAL described it at open.
    const std::optional<SerialPortInfo>& port_info() const { return port_info_; }
    // Bytes the kernel still holds for the wire (TIOCOUTQ); 0 when it will not say.
    std::size_t bytes_not_yet_sent() const;

    // Our end of the port gives up: settings restored and the descriptor closed; reads and
    // writes then find the peer gone.
    void drop_connection();

private:
    void set_line(int bit, bool on);
    void give_up_modem_lines_if_refused(int error);

    int fd_ = -1;
    int open_error_ = 0;
    bool has_modem_lines_ = false;
    bool carrier_ignored_by_kernel_ = true;
    std::optional<ModemLineState> modem_lines_at_open_;
    std::optional<SerialPortInfo> port_info_;
    StreamLine stream_;
};

} // namespace platform
