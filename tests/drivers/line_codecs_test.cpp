// The codecs between the ring and the device: the transmit ring keeps the door's code page
// 437 bytes, and what leaves it is encoded and sent in as many writes as the device needs.
// (The receiving side is seen end to end, in the handover tests of the built door.)
#include "drivers/line_choice.h"
#include "drivers/serial_driver.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_state.h"
#include "support/fake_line_device.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using drivers::serial_state;

class CodecLine : public ::testing::Test {
protected:
    void open(bool telnet, bool utf8, std::size_t accepts)
    {
        clock.reset();
        test_support::reset_door_state();
        drivers::serial_hooks() = {};
        // The sender's waits for room move a stopped clock by their own spans, once the device
        // has been looked at: none of them waits on the machine's speed.
        clock.emplace(test_support::Descriptors::looked_at);
        drivers::line_choice = {};
        drivers::line_choice.telnet = telnet;
        drivers::line_choice.utf8 = utf8;
        line = std::make_shared<test_support::FakeLine>();
        line->modem_lines = false;
        line->accepts = accepts;
        test_support::open_fake_line(line);
        serial_state().carrier_watch = true;
    }
    void TearDown() override
    {
        drivers::line_choice = {};
        drivers::serial_hooks() = {};
        clock.reset();
    }
    // Passes of the loop until the device has had everything, or a bound is reached.
    void send_all()
    {
        for (int pass = 0; pass < 10000 && (serial_state().tx_count > 0 || serial_state().transmitting);
             ++pass)
            platform::event_loop().run_once(platform::clock().monotonic_us());
        for (int pass = 0; pass < 100; ++pass)
            platform::event_loop().run_once(platform::clock().monotonic_us());
    }
    std::optional<test_support::ClockMovedByWaits> clock;
    std::shared_ptr<test_support::FakeLine> line;
};

TEST_F(CodecLine, EncodedOutputLargerThanOneWriteArrivesWholeAndInOrder)
{
    // A long text of box characters and 0xFF: three UTF-8 bytes for each, and 0xFF doubled by
    // telnet once it is U+00A0 (C2 A0): a device taking 7 bytes a write splits sequences.
    std::string door_text;
    for (int i = 0; i < 300; ++i)
        door_text += "\xC9\xCD\xFF\x1b[2J";
    struct Case {
        bool telnet;
        bool utf8;
        std::string unit; // what one "\xC9\xCD\xFF\x1b[2J" becomes on the line
    };
    const Case cases[] = {
        { false, false, "\xC9\xCD\xFF\x1b[2J" },
        { true, false, "\xC9\xCD\xFF\xFF\x1b[2J" },
        { false, true, "\xE2\x95\x94\xE2\x95\x90\xC2\xA0\x1b[2J\x1b[H" },
        { true, true, "\xE2\x95\x94\xE2\x95\x90\xC2\xA0\x1b[2J\x1b[H" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.telnet ? "telnet " : "") + (c.utf8 ? "utf8" : "cp437"));
        open(c.telnet, c.utf8, 7);
        std::string opening = line->written;
        EXPECT_EQ(opening.empty(), !c.telnet) << "only telnet opens with a negotiation";
        drivers::SERIAL_SEND_TEXT(door_text);
        send_all();
        std::string expected = opening;
        for (int i = 0; i < 300; ++i)
            expected += c.unit;
        EXPECT_EQ(line->written.size(), expected.size());
        EXPECT_TRUE(line->written == expected);
        EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    }
}

} // namespace
