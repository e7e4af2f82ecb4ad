// The two line devices behind the serial driver, and the choice between them.
#include "drivers/line_device.h"

#include "platform/file_descriptor.h"
#include "platform/stream_line.h"
#include "platform/tcp_connection.h"
#include "platform/tty_line.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace drivers {

namespace {

// Puts one LineDevice interface over two kinds of line, and decides which kind a session gets.
// choose_line only draws up a plan. The open functions then make the device, and two of them
// return null with the reason in `problem` when they fail. Both classes move their bytes through a
// platform stream line, which also remembers that the peer has gone. They differ in the modem
// lines: StreamDevice makes them up from that flag, while TtyDevice asks the port and answers as a
// stream does when the port has none.
constexpr std::uint16_t BURST_DEPTH = 15;
constexpr std::uint16_t SINGLE_BYTE_DEPTH = 1;

// The values fill ModemLines by position: clear to send, data set ready, carrier detect. A peer
// that has gone gives true, false, false, so the loss shows only in the last two.
ModemLines stream_modem_lines(bool peer_gone)
{
    return ModemLines { true, !peer_gone, !peer_gone };
}

class StreamDevice final : public LineDevice {
public:
    // With `owned` left empty the descriptors stay the caller's to close, as open_stream_device
    // leaves them.
    StreamDevice(int input_fd, int output_fd, platform::FileDescriptor owned = {})
        : owned_(std::move(owned))
    {
        stream_.open(input_fd, output_fd);
    }

    int input_descriptor() const override { return stream_.input_fd(); }
    int output_descriptor() const override { return stream_.output_fd(); }
    std::size_t read_some(std::uint8_t* buffer, std::size_t capacity) override
    {
        return stream_.read_some(buffer, capacity);
    }
    std::size_t write_some(const std::uint8_t* bytes, std::size_t count) override
    {
        return stream_.write_some(bytes, count);
    }
    bool peer_gone() const override { return stream_.peer_gone(); }
    void mark_peer_gone() override { stream_.mark_peer_gone(); }
    bool probe_peer_gone() override { return stream_.probe_peer_gone(); }

    bool has_modem_lines() const override { return false; }
    bool carrier_loss_unreported() const override { return false; }
    ModemLines read_modem_lines() override { return stream_modem_lines(stream_.peer_gone()); }
    void set_data_terminal_ready(bool) override { }
    void set_request_to_send(bool) override { }

    std::size_t bytes_not_yet_sent() const override { return 0; }
    std::uint16_t fifo_depth() const override { return BURST_DEPTH; }

    void drop_connection() override { stream_.drop_connection(); }
    void close(ModemLinesOnClose) override
    {
        // The stream lets go first, while its descriptor is still open. Were owned_ closed before
        // it, stream_ would hold a number the system may already have given to another file.
        stream_.close();
        owned_.reset();
    }

private:
    platform::StreamLine stream_;
    platform::FileDescriptor owned_; // a descriptor the door opened itself, closed with the device
};

class TtyDevice final : public LineDevice {
public:
    // The methods use tty_ without a null check, so it must point to a tty; open_tty_device passes
    // one only after its open succeeded.
    explicit TtyDevice(std::unique_ptr<platform::TtyLine> tty)
        : tty_(std::move(tty))
    {
    }

    int input_descriptor() const override { return tty_->descriptor(); }
    int output_descriptor() const override { return tty_->descriptor(); }
    std::size_t read_some(std::uint8_t* buffer, std::size_t capacity) override
    {
        return tty_->stream().read_some(buffer, capacity);
    }
    std::size_t write_some(const std::uint8_t* bytes, std::size_t count) override
    {
        return tty_->stream().write_some(bytes, count);
    }
    bool peer_gone() const override { return tty_->stream().peer_gone(); }
    void mark_peer_gone() override { tty_->stream().mark_peer_gone(); }
    bool probe_peer_gone() override { return tty_->stream().probe_peer_gone(); }

    // A tty that refuses the modem-line calls (a pty, some adapters) is a stream from then on.
    bool has_modem_lines() const override { return tty_->has_modem_lines(); }
    bool carrier_loss_unreported() const override
    {
        // Without modem lines there is no carrier wire to poll, so the second answer counts only
        // when the first is true.
        return tty_->has_modem_lines() && tty_->carrier_ignored_by_kernel();
    }
    ModemLines read_modem_lines() override
    {
        // An empty result means that the lines could not be read; the stream's peer flag then
        // stands in for them.
        if (auto lines = tty_->read_modem_lines())
            return ModemLines { lines->clear_to_send, lines->data_set_ready, lines->carrier_detect };
        return stream_modem_lines(tty_->stream().peer_gone());
    }
    void set_data_terminal_ready(bool on) override { tty_->set_data_terminal_ready(on); }
    void set_request_to_send(bool on) override { tty_->set_request_to_send(on); }

    std::size_t bytes_not_yet_sent() const override
    {
        return tty_->has_modem_lines() ? tty_->bytes_not_yet_sent() : 0;
    }
    // A UART whose transmit FIFO the kernel reports deeper than one byte is the 16550A kind.
    std::uint16_t fifo_depth() const override
    {
        // A reported FIFO of 16 bytes gives a depth of 15; one of 1 or 0 gives 1.
        if (const auto& info = tty_->port_info())
            return info->transmit_fifo_bytes > 1 ? BURST_DEPTH : SINGLE_BYTE_DEPTH;
        // With no port information, a port that has modem lines is taken for a UART without a
        // FIFO, and one without them for a stream.
        return tty_->has_modem_lines() ? SINGLE_BYTE_DEPTH : BURST_DEPTH;
    }

    void drop_connection() override { tty_->drop_connection(); }
    void close(ModemLinesOnClose modem_lines) override
    {
        // Restoring needs the open descriptor, so it comes before close(), and a tty already
        // closed skips it. as_found passes false and request_to_send_off passes true; as_they_are
        // leaves the lines alone.
        if (tty_->is_open() && tty_->has_modem_lines() && modem_lines != ModemLinesOnClose::as_they_are)
            tty_->restore_modem_lines(modem_lines == ModemLinesOnClose::request_to_send_off);
        tty_->close();
    }

private:
    std::unique_ptr<platform::TtyLine> tty_;
};

} // namespace

std::unique_ptr<LineDevice> open_stream_device(int input_fd, int output_fd)
{
    return std::make_unique<StreamDevice>(input_fd, output_fd);
}

bool is_loopback_host(const std::string& host)
{
    // The name must match exactly, case included; other spellings have only the address test left.
    return host == "localhost" || platform::is_loopback_address(host);
}

std::unique_ptr<LineDevice> open_connected_device(
    const std::string& host, std::uint16_t number, std::string& problem)
{
    std::string where = host + " port " + std::to_string(number);
    // Checked before connect_tcp, so a host that is not loopback is never contacted.
    if (!is_loopback_host(host)) {
        problem = "the door connects back only to this machine, not to " + host;
        return nullptr;
    }
    platform::TcpConnection connection = platform::connect_tcp(host, number);
    switch (connection.outcome) {
    case platform::TcpConnection::Outcome::no_address:
        problem = "cannot find the address of " + host;
        return nullptr;
    case platform::TcpConnection::Outcome::refused:
        problem = "cannot connect to " + where + ": " + std::strerror(connection.error);
        return nullptr;
    case platform::TcpConnection::Outcome::connected:
        break;
    }
    problem.clear();
    const int fd = connection.socket.get();
    // One socket serves both directions, so fd is given twice. The third argument moves its
    // ownership into the device, which lets the socket outlive the local `connection`.
    return std::make_unique<StreamDevice>(fd, fd, std::move(connection.socket));
}

std::unique_ptr<LineDevice> open_tty_device(const std::string& path, std::string& problem)
{
    auto tty = std::make_unique<platform::TtyLine>();
    switch (tty->open(path)) {
    case platform::TtyLine::OpenResult::opened:
        problem.clear();
        return std::make_unique<TtyDevice>(std::move(tty));
    case platform::TtyLine::OpenResult::cannot_open:
        // The error is the one the tty kept from its open, so tty must still exist when the
        // message is built.
        problem = "cannot open the serial device " + path + ": " + std::strerror(tty->open_error());
        return nullptr;
    case platform::TtyLine::OpenResult::not_a_tty:
        problem = path + " is not a serial device (not a terminal)";
        return nullptr;
    }
    return nullptr;
}

LinePlan choose_line(const LineChoice& choice, const PortOption& option, const SerialDeviceSearch& search)
{
    // A new plan already means standard input and output with no device path, so the cases that
    // want that return it unchanged.
    LinePlan plan;
    switch (choice.source) {
    case LineSource::standard_streams:
        return plan;
    case LineSource::connect_back:
        // The path and the problem both stay empty here, so the plan alone doesn't tell the caller
        // to connect; choice.source does.
        plan.standard_streams = false;
        return plan;
    case LineSource::serial_device:
        plan.standard_streams = false;
        plan.device_path = choice.device_path;
        return plan;
    case LineSource::automatic:
        break;
    }
    // Only a port option that names a port and doesn't ask for FOSSIL leads to a device search.
    if (!option.port_from_option || option.use_fossil)
        return plan;
    plan.standard_streams = false;
    // An empty path is how the search says it found nothing. standard_streams is already false by
    // then, so a failed search doesn't fall back to standard input and output.
    plan.device_path = find_serial_device(option.port_base, option.irq, search);
    if (plan.device_path.empty()) {
        char base_text[8];
        // Base 0x3F8 with IRQ 4 reads "no serial device at base 3F8h, IRQ 4". The buffer holds
        // seven hex digits and the closing null.
        std::snprintf(base_text, sizeof base_text, "%X", option.port_base);
        plan.problem = std::string("no serial device at base ") + base_text + "h, IRQ "
            + std::to_string(option.irq) + " among the ttyS devices of " + search.directory;
    }
    return plan;
}

} // namespace drivers
