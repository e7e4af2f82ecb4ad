// A line device whose modem lines the test sets, whose input it types and whose output and
// control calls it reads: a serial port with modem lines, or a stream, without hardware. The
// serial driver opens its line on one the way it opens a real device.
#pragma once

#include "drivers/line_device.h"
#include "drivers/serial_driver.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

#include <algorithm>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace test_support {

// A pipe that is readable exactly while the device has input waiting: the readiness the event
// loop sees on the device's input descriptor, as a tty's is while the caller's bytes wait.
class InputReadiness {
public:
    InputReadiness()
    {
        if (pipe2(ends_, O_NONBLOCK | O_CLOEXEC) != 0)
            ends_[0] = ends_[1] = -1;
    }
    ~InputReadiness()
    {
        for (int end : ends_)
            if (end >= 0)
                ::close(end);
    }
    InputReadiness(const InputReadiness&) = delete;
    InputReadiness& operator=(const InputReadiness&) = delete;

    int descriptor() const { return ends_[0]; }
    void set(bool ready)
    {
        if (ready == ready_)
            return;
        ready_ = ready;
        char byte = 0;
        [[maybe_unused]] ssize_t moved = ready ? write(ends_[1], &byte, 1) : read(ends_[0], &byte, 1);
    }

private:
    int ends_[2] = { -1, -1 };
    bool ready_ = false;
};

struct FakeLine {
    // What the device shows; `carrier` may be replaced by a function of the read's number.
    bool modem_lines = true;
    // A port whose carrier loss the kernel does not report (CLOCAL set): the driver reads it.
    bool carrier_loss_unreported = true;
    bool clear_to_send = true;
    bool data_set_ready = true;
    bool carrier_detect = true;
    std::function<bool(int read_number)> carrier;
    bool peer_gone = false;
    // Bytes the device takes per write call; 0 makes it take nothing.
    std::size_t accepts = SIZE_MAX;
    // What the device reports it still holds of what it took, as a UART shifting out its last
    // bytes does; null: nothing.
    std::function<std::size_t()> not_yet_sent;
    // The depth of the UART's FIFO the device reports (1: a UART without one).
    std::uint16_t fifo_depth = 15;

    // What the caller has typed that the driver has not read yet (see type).
    std::string typed;
    InputReadiness input_ready;

    // What the driver did to it.
    std::string written;
    std::vector<std::string> control; // "DTR on", "RTS off", ...
    int modem_line_reads = 0;
    bool hung_up = false;
    std::optional<drivers::LineDevice::ModemLinesOnClose> closed_with;
};

class FakeLineDevice final : public drivers::LineDevice {
public:
    explicit FakeLineDevice(std::shared_ptr<FakeLine> line)
        : line_(std::move(line))
    {
    }

    int input_descriptor() const override { return line_->input_ready.descriptor(); }
    int output_descriptor() const override { return -1; }
    std::size_t read_some(std::uint8_t* buffer, std::size_t capacity) override
    {
        std::size_t taken = std::min(capacity, line_->typed.size());
        line_->typed.copy(reinterpret_cast<char*>(buffer), taken);
        line_->typed.erase(0, taken);
        line_->input_ready.set(!line_->typed.empty());
        return taken;
    }
    std::size_t write_some(const std::uint8_t* bytes, std::size_t count) override
    {
        if (line_->peer_gone)
            return 0;
        std::size_t taken = count < line_->accepts ? count : line_->accepts;
        line_->written.append(reinterpret_cast<const char*>(bytes), taken);
        return taken;
    }
    bool peer_gone() const override { return line_->peer_gone; }
    void mark_peer_gone() override { line_->peer_gone = true; }
    bool probe_peer_gone() override { return line_->peer_gone; }

    bool has_modem_lines() const override { return line_->modem_lines; }
    bool carrier_loss_unreported() const override
    {
        return line_->modem_lines && line_->carrier_loss_unreported;
    }
    drivers::ModemLines read_modem_lines() override
    {
        ++line_->modem_line_reads;
        if (!line_->modem_lines)
            return drivers::ModemLines { true, !line_->peer_gone, !line_->peer_gone };
        bool carrier = line_->carrier ? line_->carrier(line_->modem_line_reads) : line_->carrier_detect;
        return drivers::ModemLines { line_->clear_to_send, line_->data_set_ready, carrier };
    }
    void set_data_terminal_ready(bool on) override { line_->control.push_back(on ? "DTR on" : "DTR off"); }
    void set_request_to_send(bool on) override { line_->control.push_back(on ? "RTS on" : "RTS off"); }

    std::size_t bytes_not_yet_sent() const override
    {
        return line_->not_yet_sent ? line_->not_yet_sent() : 0;
    }
    std::uint16_t fifo_depth() const override { return line_->fifo_depth; }

    void drop_connection() override
    {
        line_->hung_up = true;
        line_->peer_gone = true;
    }
    void close(ModemLinesOnClose modem_lines) override
    {
        if (!line_->closed_with)
            line_->closed_with = modem_lines;
    }

private:
    std::shared_ptr<FakeLine> line_;
};

// The caller types `bytes` on the line: they wait in the device, ready to be read at the loop's
// next look at its descriptors (a waiter that a test sets in place of ppoll looks with poll).
inline void type_for_next_pass(FakeLine& line, std::string_view bytes)
{
    line.typed.append(bytes);
    line.input_ready.set(!line.typed.empty());
}
// The same, and passes of the event loop that do not wait let the driver read them as a tty's
// readiness would, until it has read them all or holds the rest back (input flow control);
// those stay typed.
inline void type(FakeLine& line, std::string_view bytes)
{
    type_for_next_pass(line, bytes);
    while (!line.typed.empty()) {
        const std::size_t waiting = line.typed.size();
        platform::event_loop().run_once(platform::clock().monotonic_us());
        if (line.typed.size() == waiting)
            return;
    }
}

// The fake line opened last: the caller's line of test_support::caller_types and sent_to_caller.
inline std::shared_ptr<FakeLine>& last_fake_line()
{
    static std::shared_ptr<FakeLine> line;
    return line;
}

// Opens the line on a fake device, with carrier, and returns what the test controls and reads.
// What the open itself did to the device (DTR and RTS raised, the carrier read) is forgotten,
// so the test sees only what comes after it.
inline std::shared_ptr<FakeLine> open_fake_line(std::shared_ptr<FakeLine> line)
{
    last_fake_line() = line;
    drivers::open_line_on(std::make_unique<FakeLineDevice>(line));
    line->control.clear();
    line->modem_line_reads = 0;
    return line;
}
inline std::shared_ptr<FakeLine> install_fake_line(bool modem_lines = true)
{
    auto line = std::make_shared<FakeLine>();
    line->modem_lines = modem_lines;
    return open_fake_line(std::move(line));
}

} // namespace test_support
