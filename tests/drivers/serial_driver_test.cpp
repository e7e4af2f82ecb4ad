// The caller's line: the receive rules (Ctrl-K, XOFF and the any-byte resume, the 127-byte
// ring and flow control) and the transmit path over a real socket.
#include "door/door_info.h"
#include "drivers/serial_driver.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "support/door_state.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using drivers::serial_state;

void receive(std::string_view bytes)
{
    drivers::receive_bytes_for_test(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string read_queue()
{
    std::string bytes;
    while (drivers::SERIAL_BYTES_WAITING() > 0)
        bytes += static_cast<char>(drivers::SERIAL_READ_BYTE());
    return bytes;
}

struct ReceiveCase {
    const char* name;
    std::string in;
    std::string delivered;
    bool xoff_held_after;
};

TEST(SerialReceive, ControlBytesAreTakenByTheDriver)
{
    const ReceiveCase cases[] = {
        { "plain bytes pass", "abc", "abc", false },
        { "Ctrl-K is dropped", "a\x0b" "b", "ab", false },
        { "XOFF holds output", "a\x13", "a", true },
        { "XON releases and is not delivered", "a\x13\x11" "b", "ab", false },
        { "any byte releases and is not delivered", "\x13xy", "y", false },
        { "NUL is delivered for the key layer", std::string("\0\x48", 2), std::string("\0\x48", 2), false },
    };
    for (const auto& c : cases) {
        test_support::reset_door_state();
        receive(c.in);
        EXPECT_EQ(read_queue(), c.delivered) << c.name;
        EXPECT_EQ(serial_state().xoff_held, c.xoff_held_after) << c.name;
    }
}

TEST(SerialReceive, TheRingHoldsAtMost127AndFlowControlHoldsBackAt96)
{
    test_support::reset_door_state();
    receive(std::string(95, 'a'));
    EXPECT_FALSE(serial_state().rts_dropped);
    receive("b");
    EXPECT_TRUE(serial_state().rts_dropped) << "96 waiting: the caller is held back";
    receive("c"); // arrives anyway while held back: dropped
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 96);
    for (int i = 0; i < 31; ++i)
        drivers::SERIAL_READ_BYTE();
    EXPECT_TRUE(serial_state().rts_dropped) << "65 left";
    drivers::SERIAL_READ_BYTE();
    EXPECT_FALSE(serial_state().rts_dropped) << "64 left: the caller may send again";

    test_support::reset_door_state();
    serial_state().rts_dropped = false;
    for (int i = 0; i < 130; ++i) {
        receive(std::string(1, static_cast<char>('0' + i % 10)));
        serial_state().rts_dropped = false; // a line without flow control overruns
    }
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 127);
    EXPECT_EQ(static_cast<char>(drivers::SERIAL_READ_BYTE()), '3') << "the oldest bytes were lost";
}

TEST(SerialTransmit, TheQueueHolds2047AndSendCharDropsTheRest)
{
    test_support::reset_door_state();
    for (int i = 0; i < 2047; ++i)
        drivers::SERIAL_SEND_CHAR('x');
    EXPECT_EQ(serial_state().tx_count, 2047);
    drivers::SERIAL_SEND_CHAR('y');
    EXPECT_EQ(serial_state().tx_count, 2047);
    EXPECT_EQ(serial_state().refused_count, 1);
    EXPECT_EQ(test_support::sent_to_caller(), std::string(2047, 'x'));
}

class SocketLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::reset_door_state(false);
        door::door_info.local_mode = false;
        platform::clock().configure(nullptr, nullptr);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        drivers::set_line_descriptors(sockets[0], sockets[0]);
        drivers::OPEN_LINE(1);
    }
    void TearDown() override
    {
        drivers::CLOSE_LINE();
        close(sockets[0]);
        if (sockets[1] >= 0)
            close(sockets[1]);
    }
    int sockets[2] = { -1, -1 };
};

TEST_F(SocketLine, LongTextArrivesWholeAndInOrderThroughTheQueue)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += static_cast<char>('A' + i % 26);
    std::string arrived;
    std::thread caller([&] {
        char buffer[512];
        while (arrived.size() < text.size()) {
            ssize_t got = read(sockets[1], buffer, sizeof buffer);
            if (got <= 0)
                break;
            arrived.append(buffer, static_cast<std::size_t>(got));
            usleep(200); // a slow line
        }
    });
    // Make the socket's own buffer small so that the ring really fills.
    int small = 4096;
    setsockopt(sockets[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    drivers::SERIAL_SEND_TEXT(text);
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    caller.join();
    EXPECT_EQ(arrived.size(), text.size());
    EXPECT_TRUE(arrived == text);
    EXPECT_FALSE(door::door_info.carrier_lost);
}

TEST_F(SocketLine, CallerHangingUpIsCarrierLoss)
{
    close(sockets[1]);
    sockets[1] = -1;
    std::int64_t deadline = platform::clock().monotonic_us() + 2'000'000;
    platform::event_loop().service_until(deadline, [] { return door::door_info.session_ended; });
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_TRUE(door::door_info.session_ended);
    EXPECT_EQ(door::door_info.exit_reason, door::EXIT_CARRIER_LOST);
    drivers::SERIAL_SEND_TEXT("nobody is there"); // must not block or crash
}

TEST_F(SocketLine, BytesFromTheCallerReachTheReceiveQueue)
{
    ASSERT_EQ(write(sockets[1], "hi", 2), 2);
    std::int64_t deadline = platform::clock().monotonic_us() + 2'000'000;
    platform::event_loop().service_until(deadline, [] { return drivers::SERIAL_BYTES_WAITING() >= 2; });
    EXPECT_EQ(read_queue(), "hi");
}

} // namespace
