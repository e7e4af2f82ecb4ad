// The tty line device.
#include "platform/tty_line.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Opened for the door's own use: never our controlling terminal, no wait for a carrier.
constexpr int OPEN_FLAGS = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// Errors that mean the device does not support the request at all, as opposed to a device that has
// gone away.
bool refused(int error)
{
    return error == ENOTTY || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

std::optional<SerialPortInfo> query_serial_port(int fd)
{
    serial_struct serial {};
    // A driver without this request, such as a pty's, fails here and gives no port information.
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return std::nullopt;
    return SerialPortInfo { serial.type, serial.port, serial.irq, serial.xmit_fifo_size };
}

std::optional<SerialPortInfo> query_serial_port_at(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto info = query_serial_port(fd);
    ::close(fd);
    return info;
}

// Closes any earlier device first. On both failures fd_ stays -1 and open_error_ holds the reason.
TtyLine::OpenResult TtyLine::open(const std::string& path)
{
    close();
    open_error_ = 0;
    int fd = ::open(path.c_str(), OPEN_FLAGS);
    if (fd < 0) {
        open_error_ = errno;
        return OpenResult::cannot_open;
    }
    if (!isatty(fd)) {
        open_error_ = ENOTTY;
        ::close(fd);
        return OpenResult::not_a_tty;
    }
    fd_ = fd;
    // The stream's raw mode leaves c_cflag alone: speed, size, parity, CLOCAL and CRTSCTS stay
    // as the BBS set them.
    stream_.open(fd, fd);
    int bits = 0;
    // The query doubles as the test for modem lines. Where it fails, as on a pty, read_modem_lines
    // gives nothing and set_line does nothing.
    has_modem_lines_ = ioctl(fd, TIOCMGET, &bits) == 0;
    modem_lines_at_open_.reset();
    if (has_modem_lines_)
        modem_lines_at_open_ = ModemLineState { (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0,
            (bits & TIOCM_CAR) != 0, (bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0 };
    port_info_ = query_serial_port(fd);
    termios settings {};
    // Settings that cannot be read count as carrier ignored too. With CLOCAL set, the kernel does
    // not turn a lost carrier into a hang-up.
    carrier_ignored_by_kernel_ = tcgetattr(fd, &settings) != 0 || (settings.c_cflag & CLOCAL) != 0;
    return OpenResult::opened;
}

void TtyLine::close()
{
    if (fd_ < 0)
        return;
    // The stream restores the terminal settings through this descriptor, so it must go first,
    // while the descriptor is still open.
    stream_.close();
    ::close(fd_);
    fd_ = -1;
    has_modem_lines_ = false;
}

// Sorts a failed modem line request: a refusal ends further requests until the next open, a
// vanished device marks the peer gone, and other errors change nothing, so the next call tries
// again.
void TtyLine::give_up_modem_lines_if_refused(int error)
{
    if (refused(error))
        has_modem_lines_ = false;
    else if (error == EIO || error == ENXIO || error == EBADF)
        stream_.mark_peer_gone();
}

std::optional<ModemLineState> TtyLine::read_modem_lines()
{
    if (fd_ < 0 || !has_modem_lines_)
        return std::nullopt;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) {
        give_up_modem_lines_if_refused(errno);
        return std::nullopt;
    }
    return ModemLineState { (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CAR) != 0,
        (bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0 };
}

void TtyLine::set_line(int bit, bool on)
{
    if (fd_ < 0 || !has_modem_lines_)
        return;
    // TIOCMBIS and TIOCMBIC change only the bits given, so setting DTR cannot disturb RTS.
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0)
        give_up_modem_lines_if_refused(errno);
}

void TtyLine::set_data_terminal_ready(bool on)
{
    set_line(TIOCM_DTR, on);
}

void TtyLine::set_request_to_send(bool on)
{
    set_line(TIOCM_RTS, on);
}

// Must run before close, since set_line ignores a closed device. The argument can only force RTS
// off: with both lines on at open, true gives DTR on and RTS off, while false gives both on.
void TtyLine::restore_modem_lines(bool request_to_send_off)
{
    if (!modem_lines_at_open_)
        return;
    set_data_terminal_ready(modem_lines_at_open_->data_terminal_ready);
    set_request_to_send(modem_lines_at_open_->request_to_send && !request_to_send_off);
}

std::size_t TtyLine::bytes_not_yet_sent() const
{
    int queued = 0;
    // A count that cannot be had is reported as 0, so 0 does not prove that the queue is empty.
    if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

void TtyLine::drop_connection()
{
    // This class opened the descriptor itself, so it closes it outright instead of using the
    // stream's drop_connection, which would keep the number taken. Closing does not mark the peer
    // gone, hence the separate step.
    close();
    stream_.mark_peer_gone();
}

} // namespace platform
