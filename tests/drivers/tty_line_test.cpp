// A tty as the caller's line: the raw mode that keeps the port's settings and gives all of them
// back, a pty standing in for a serial port (its modem-line calls are refused, so the stream
// rules apply), devices that cannot be opened, and the port option's device opened by its base.
#include "door/door_info.h"
#include "drivers/line_choice.h"
#include "drivers/port_option.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/tty_line.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Compares the members one by one because a `termios` may hold padding whose bytes mean nothing.
// The speeds are read through their accessors, as where they are stored differs between systems.
bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
        && a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0
        && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Reads from the master until `length` bytes have come, or the test's patience runs out.
std::string read_master(int master, std::size_t length)
{
    std::string bytes;
    char buffer[512];
    // Asks for no more than is still missing, so bytes beyond `length` stay in the pty for a later
    // read.
    while (bytes.size() < length) {
        pollfd ready { master, POLLIN, 0 };
        // The limit applies to each wait, not to the whole read. On a time-out or error the bytes
        // so far are returned, and the caller's comparison then shows how far the output got.
        if (poll(&ready, 1, test_support::WAIT_MS) <= 0)
            break;
        ssize_t got = read(master, buffer, std::min(sizeof buffer, length - bytes.size()));
        if (got > 0)
            bytes.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return bytes;
}

// A pty whose slave the BBS has set up as a 2400-baud serial line.
class TtyPty : public ::testing::Test {
protected:
    // The test keeps its own descriptor on the slave. The settings belong to the terminal and not
    // to a descriptor, so through it the test can see what the door's separately opened one has
    // changed or restored.
    void SetUp() override
    {
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slave_path = name;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        termios settings {};
        ASSERT_EQ(tcgetattr(slave, &settings), 0);
        cfsetispeed(&settings, B2400);
        cfsetospeed(&settings, B2400);
        // 7E1 with hardware flow control and modem control as a BBS would leave a modem line.
        settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CLOCAL);
        settings.c_cflag |= CS7 | PARENB | CRTSCTS | HUPCL;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &settings), 0);
        // A pty keeps the speed and the control bits but forces eight bits without parity; the
        // settings it kept are the ones that must survive.
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        ASSERT_EQ(cfgetospeed(&found), B2400);
    }
    void TearDown() override
    {
        // A test that hangs up closes the master itself and leaves -1 here, which prevents a
        // second close of a number that may by then belong to another file.
        if (master >= 0)
            close(master);
        close(slave);
    }

    int master = -1;
    int slave = -1;
    std::string slave_path;
    termios found {};
};

// Raw mode may change input, output and local flags but must leave the control flags alone, since
// the BBS has already matched speed and framing to the caller's modem. Closing then has to undo
// even the permitted changes.
TEST_F(TtyPty, RawModeKeepsTheSpeedAndLineSettingsAndCloseRestoresEverything)
{
    platform::TtyLine tty;
    ASSERT_EQ(tty.open(slave_path), platform::TtyLine::OpenResult::opened);
    termios open_settings {};
    ASSERT_EQ(tcgetattr(slave, &open_settings), 0);
    EXPECT_EQ(open_settings.c_cflag, found.c_cflag) << "speed, size, parity, CLOCAL and CRTSCTS untouched";
    EXPECT_EQ(cfgetispeed(&open_settings), B2400);
    EXPECT_EQ(cfgetospeed(&open_settings), B2400);
    EXPECT_EQ(open_settings.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw input";
    EXPECT_EQ(open_settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u)
        << "XOFF and every byte reach the door";
    EXPECT_EQ(open_settings.c_oflag & OPOST, 0u) << "bytes leave as sent";
    tty.close();
    termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(same_settings(after, found)) << "the whole of the settings came back";
}

// A pty is a tty but has no modem-control wires, so each query must come back empty instead of
// with made-up values. The rest of the driver relies on that to choose the stream rules.
TEST_F(TtyPty, APtyRefusesTheModemLinesAndDescribesNoUart)
{
    platform::TtyLine tty;
    ASSERT_EQ(tty.open(slave_path), platform::TtyLine::OpenResult::opened);
    EXPECT_FALSE(tty.has_modem_lines());
    EXPECT_FALSE(tty.read_modem_lines().has_value());
    EXPECT_FALSE(tty.port_info().has_value());
    EXPECT_FALSE(platform::query_serial_port_at(slave_path).has_value());
    tty.set_data_terminal_ready(false); // refused quietly
    EXPECT_EQ(tty.bytes_not_yet_sent(), 0u);
}

// The two failures are told apart: a plain file can be opened but has no terminal settings, while
// a missing path fails in the open itself and leaves its error number. The same object is used for
// both, so a failed open must leave it ready for another attempt.
TEST(TtyOpen, WhatIsNoTtyOrIsNotThereCannotBeTheLine)
{
    test_support::ScratchDirectory directory;
    directory.write_file("plain", "not a device");
    platform::TtyLine tty;
    EXPECT_EQ(tty.open(directory.file_path("plain")), platform::TtyLine::OpenResult::not_a_tty);
    EXPECT_FALSE(tty.is_open());
    EXPECT_EQ(tty.open(directory.file_path("missing")), platform::TtyLine::OpenResult::cannot_open);
    EXPECT_EQ(tty.open_error(), ENOENT);
    EXPECT_FALSE(platform::query_serial_port_at(directory.file_path("missing")).has_value());
}

// The door on a pty named as its serial device.
class TtySerialDevice : public TtyPty {
protected:
    void SetUp() override
    {
        // The pty has to exist first, because its path is what the line choice below names.
        TtyPty::SetUp();
        test_support::reset_door_state(false);
        door::door_info.local_mode = false;
        drivers::serial_hooks() = {};
        drivers::port_option() = {};
        platform::clock().configure(nullptr, nullptr);
        drivers::line_choice = { drivers::LineSource::serial_device, slave_path };
    }
    void TearDown() override
    {
        // The line is closed while the pty is still there, so the door can put its settings back.
        // Tests that have already closed the line come through here too, so a second close must do
        // no harm.
        drivers::CLOSE_LINE();
        drivers::line_choice = {};
        drivers::port_option() = {};
        drivers::serial_device_search() = {};
        TtyPty::TearDown();
    }
    // Runs the loop until the condition holds or two seconds have passed. It doesn't report which,
    // so tests check the condition again afterwards.
    void service_until(const std::function<bool()>& done)
    {
        platform::event_loop().service_until(platform::clock().monotonic_us() + 2'000'000, done);
    }
};

// Follows one session from open to close on a device that is a tty without modem lines: status,
// output, flow control, input, and the settings handed back at the end.
TEST_F(TtySerialDevice, APtyNamedAsTheSerialDeviceIsDrivenByTheStreamRules)
{
    drivers::OPEN_LINE(1);
    ASSERT_TRUE(drivers::serial_state().line_open);
    EXPECT_FALSE(drivers::line_carrier_needs_reading());
    EXPECT_EQ(drivers::serial_state().fifo_depth, 15);
    EXPECT_EQ(drivers::MODEM_STATUS(), 0) << "clear to send, and the peer is there";
    EXPECT_TRUE(drivers::serial_state().dcd_on);
    EXPECT_TRUE(drivers::serial_state().dtr_on);
    termios open_settings {};
    ASSERT_EQ(tcgetattr(slave, &open_settings), 0);
    EXPECT_EQ(open_settings.c_cflag, found.c_cflag);

    drivers::SERIAL_SEND_TEXT("to the caller\n");
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    // The text is 13 characters and a newline. If the tty still processed output, the newline
    // would become CR LF and the 14th byte read would be the CR.
    EXPECT_EQ(read_master(master, 14), "to the caller\n") << "raw: no CR added";
    // A key followed by XOFF, hex 13. With the tty's own flow control on, the XOFF would be
    // swallowed there and the driver would never hold its output.
    ASSERT_EQ(write(master, "k\x13", 2), 2);
    service_until([] { return drivers::serial_state().xoff_held; });
    EXPECT_TRUE(drivers::serial_state().xoff_held) << "XOFF reaches the driver, not the tty";
    std::string keys;
    while (drivers::SERIAL_BYTES_WAITING() > 0)
        keys += static_cast<char>(drivers::SERIAL_READ_BYTE());
    // The XOFF has been taken as flow control, so just the key is left for the door to read.
    EXPECT_EQ(keys, "k");

    drivers::CLOSE_LINE();
    termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(same_settings(after, found));
}

// Closing the master hangs up the slave. That is final news, so the door must end without waiting
// for ten failed checks, and the failure count stays at 0.
TEST_F(TtySerialDevice, ItsHangUpIsDefiniteWithNoCarrierCount)
{
    drivers::OPEN_LINE(1);
    ASSERT_TRUE(drivers::serial_state().line_open);
    close(master);
    master = -1;
    service_until([] { return door::door_info.session_ended; });
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_EQ(door::door_info.exit_reason, door::EXIT_CARRIER_LOST);
    EXPECT_EQ(drivers::timer_state().carrier_failures, 0);
}

// There is no DTR wire to lower on a pty, so the driver drops the call by letting go of the
// device. The settings must already be back at this point, before `CLOSE_LINE` is called.
TEST_F(TtySerialDevice, LoweringDtrLetsGoOfThePty)
{
    drivers::OPEN_LINE(1);
    ASSERT_TRUE(drivers::serial_state().line_open);
    drivers::LOWER_DTR();
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_FALSE(drivers::serial_state().dtr_on);
    termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(same_settings(after, found)) << "given back as found when let go";
}

TEST_F(TtySerialDevice, ADeviceThatCannotBeOpenedEndsTheDoorAtOnce)
{
    test_support::ScratchDirectory directory;
    directory.write_file("plain", "");
    // Covers both ways of failing: a path that doesn't exist and a file that is no tty. Either
    // must end the door at open, not leave it running without a line.
    for (std::string path : { directory.file_path("missing"), directory.file_path("plain") }) {
        // The first path leaves the session ended and the carrier lost, so without a reset the
        // second would pass whatever the driver did.
        test_support::reset_door_state(false);
        door::door_info.local_mode = false;
        drivers::line_choice = { drivers::LineSource::serial_device, path };
        ::testing::internal::CaptureStderr();
        drivers::OPEN_LINE(1);
        std::string complaint = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(drivers::serial_state().line_open) << path;
        EXPECT_TRUE(door::door_info.session_ended) << path;
        EXPECT_TRUE(door::door_info.carrier_lost) << path;
        EXPECT_NE(complaint.find(path), std::string::npos) << "the sysop is told which device: " << complaint;
        drivers::CLOSE_LINE();
    }
}

TEST_F(TtySerialDevice, ThePortOptionsUartIsFoundByItsBaseAndOpened)
{
    test_support::ScratchDirectory directory;
    // The link gives the pty a serial device's name in a private directory, so the search finds it
    // there and not among the machine's real ports.
    ASSERT_EQ(symlink(slave_path.c_str(), directory.file_path("ttyS1").c_str()), 0);
    drivers::serial_device_search().directory = directory.path();
    // A pty describes no UART, so this query supplies the description. Just the linked name gets
    // one, with base 2F8 to match the option; other names yield nothing, as a port without
    // hardware would.
    drivers::serial_device_search().query
        = [](const std::string& path) -> std::optional<platform::SerialPortInfo> {
        if (path.ends_with("/ttyS1"))
            return platform::SerialPortInfo { 4, 0x2F8, 3, 16 };
        return std::nullopt;
    };
    // The fixture's direct choice of the pty is cleared, or it and not the port option could
    // decide which device is opened.
    drivers::line_choice = {};
    ASSERT_EQ(drivers::CHECK_PORT_OPTION("PORT:2F8:3", nullptr), 0);
    drivers::OPEN_LINE(1);
    ASSERT_TRUE(drivers::serial_state().line_open);
    drivers::SERIAL_SEND_TEXT("via the port option");
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    EXPECT_EQ(read_master(master, 19), "via the port option");

    drivers::CLOSE_LINE();
    test_support::reset_door_state(false);
    door::door_info.local_mode = false;
    // The option is well formed and accepted, since the check returns 0. That no device has base
    // 2A0 comes to light when the line is opened, and the message must name the base that was
    // asked for.
    ASSERT_EQ(drivers::CHECK_PORT_OPTION("PORT:2A0:5", nullptr), 0);
    ::testing::internal::CaptureStderr();
    drivers::OPEN_LINE(1);
    std::string complaint = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(drivers::serial_state().line_open) << "no UART at that base: no line";
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_NE(complaint.find("2A0"), std::string::npos) << complaint;
}

} // namespace
