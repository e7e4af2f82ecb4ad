// The two line devices behind the serial driver, and the choice between them.
#include "drivers/line_device.h"

#include "platform/stream_line.h"
#include "platform/tty_line.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace drivers {

namespace {

constexpr std::uint16_t BURST_DEPTH = 15;
constexpr std::uint16_t SINGLE_BYTE_DEPTH = 1;

ModemLines stream_modem_lines(bool peer_gone)
{
    return ModemLines { true, !peer_gone, !peer_gone };
}

class StreamDevice final : public LineDevice {
public:
    StreamDevice(int input_fd, int output_fd, int owned_fd = -1)
        : owned_fd_(owned_fd)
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
        stream_.close();
        if (owned_fd_ >= 0)
            ::close(owned_fd_);
        owned_fd_ = -1;
    }

private:
    platform::StreamLine stream_;
    int owned_fd_ = -1; // a descriptor the door opened itself, closed with the device
};

class TtyDevice final : public LineDevice {
public:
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
        return tty_->has_modem_lines() && tty_->carrier_ignored_by_kernel();
    }
    ModemLines read_modem_lines() override
    {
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
        if (const auto& info = tty_->port_info())
            return info->transmit_fifo_bytes > 1 ? BURST_DEPTH : SINGLE_BYTE_DEPTH;
        return tty_->has_modem_lines() ? SINGLE_BYTE_DEPTH : BURST_DEPTH;
    }

    void drop_connection() override { tty_->drop_connection(); }
    void close(ModemLinesOnClose modem_lines) override
    {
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
    if (host == "localhost")
        return true;
    in_addr address4 {};
    if (inet_pton(AF_INET, host.c_str(), &address4) == 1)
        return (ntohl(address4.s_addr) >> 24) == 127;
    in6_addr address6 {};
    return inet_pton(AF_INET6, host.c_str(), &address6) == 1 && IN6_IS_ADDR_LOOPBACK(&address6);
}

std::unique_ptr<LineDevice> open_connected_device(
    const std::string& host, std::uint16_t number, std::string& problem)
{
    std::string where = host + " port " + std::to_string(number);
    if (!is_loopback_host(host)) {
        problem = "the door connects back only to this machine, not to " + host;
        return nullptr;
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(number);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        problem = "cannot find the address of " + host;
        return nullptr;
    }
    int error = 0;
    int fd = -1;
    for (addrinfo* candidate = found; candidate != nullptr && fd < 0; candidate = candidate->ai_next) {
        fd = socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (connect(fd, candidate->ai_addr, candidate->ai_addrlen) != 0) {
            error = errno;
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        problem = "cannot connect to " + where + ": " + std::strerror(error);
        return nullptr;
    }
    problem.clear();
    return std::make_unique<StreamDevice>(fd, fd, fd);
}

std::unique_ptr<LineDevice> open_tty_device(const std::string& path, std::string& problem)
{
    auto tty = std::make_unique<platform::TtyLine>();
    switch (tty->open(path)) {
    case platform::TtyLine::OpenResult::opened:
        problem.clear();
        return std::make_unique<TtyDevice>(std::move(tty));
    case platform::TtyLine::OpenResult::cannot_open:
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
    LinePlan plan;
    switch (choice.source) {
    case LineSource::standard_streams:
        return plan;
    case LineSource::connect_back:
        plan.standard_streams = false;
        return plan;
    case LineSource::serial_device:
        plan.standard_streams = false;
        plan.device_path = choice.device_path;
        return plan;
    case LineSource::automatic:
        break;
    }
    if (!option.port_from_option || option.use_fossil)
        return plan;
    plan.standard_streams = false;
    plan.device_path = find_serial_device(option.port_base, option.irq, search);
    if (plan.device_path.empty()) {
        char base_text[8];
        std::snprintf(base_text, sizeof base_text, "%X", option.port_base);
        plan.problem = std::string("no serial device at base ") + base_text + "h, IRQ "
            + std::to_string(option.irq) + " among the ttyS devices of " + search.directory;
    }
    return plan;
}

} // namespace drivers
