// The caller's line: the receive rules (Ctrl-K, XOFF and the any-byte resume, the 127-byte
// ring and flow control), the modem status, the senders' and the drain's waits, DTR, and the
// transmit path over a real socket.
#include "door/door_info.h"
#include "drivers/line_choice.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_state.h"
#include "support/fake_line_device.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <future>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using drivers::serial_state;

// A string_view carries its own length, so a std::string with a NUL in it arrives whole; a plain
// literal would end at its first NUL.
void receive(std::string_view bytes)
{
    test_support::caller_types(bytes);
}

std::string read_queue()
{
    // The count ends the loop, not the value read: an empty queue reads as 0, and NUL is also a
    // byte the driver delivers, so a loop that stopped at 0 would lose what follows a NUL.
    std::string bytes;
    while (drivers::SERIAL_BYTES_WAITING() > 0)
        bytes += static_cast<char>(drivers::SERIAL_READ_BYTE());
    return bytes;
}

// Everything the peer of a socket can read now, without waiting.
std::string read_now(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        // MSG_DONTWAIT makes an empty socket answer -1 at once and a closed peer answers 0. Both
        // end the loop, so the result may be empty and does not tell the two apart.
        ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// The span is counted on the door's clock from the moment of the call. With a condition the span
// is just an upper bound; without one the loop is served for the whole span, which is how the
// tests show that something does not happen.
void service_for_us(std::int64_t span_us, const std::function<bool()>& done = {})
{
    platform::event_loop().service_until(platform::clock().monotonic_us() + span_us, done);
}

// ---- The receive rules ---------------------------------------------------------------------

struct ReceiveCase {
    // Printed with a failed expectation, since all cases run inside one test.
    const char* name;
    std::string in;
    std::string delivered;
    // The state of the hold after the last byte of `in`, checked apart from what was delivered: a
    // byte can vanish and still leave output held.
    bool xoff_held_after;
};

TEST(SerialReceive, ControlBytesAreTakenByTheDriver)
{
    // Some inputs are split into two literals because a \x escape takes every hex digit after it:
    // "\x0bb" would be one escape, not Ctrl-K followed by 'b'. In "\x13xy" no split is needed, as
    // 'x' is no hex digit.
    const ReceiveCase cases[] = {
        { "plain bytes pass", "abc", "abc", false },
        { "Ctrl-K is dropped",
            "a\x0b"
            "b",
            "ab", false },
        { "XOFF holds output", "a\x13", "a", true },
        { "XON releases and is not delivered",
            "a\x13\x11"
            "b",
            "ab", false },
        { "any byte releases and is not delivered", "\x13xy", "y", false },
        { "only the one byte after XOFF is swallowed", "\x13\x11\x11", "\x11", false },
        { "Ctrl-K neither releases nor is delivered", "\x13\x0b", "", true },
        { "a second XOFF keeps the hold", "\x13\x13", "", true },
        { "NUL is delivered for the key layer", std::string("\0\x48", 2), std::string("\0\x48", 2), false },
    };
    for (const auto& c : cases) {
        // A hold left by one case would swallow the first byte of the next, so each case starts
        // from a fresh state.
        test_support::reset_door_state();
        receive(c.in);
        EXPECT_EQ(read_queue(), c.delivered) << c.name;
        EXPECT_EQ(serial_state().xoff_held, c.xoff_held_after) << c.name;
    }
}

// The flag describes the newest byte alone: Ctrl-K sets it although the byte itself is dropped,
// and the next ordinary byte clears it.
TEST(SerialReceive, LastByteCtrlKFollowsTheLastByte)
{
    test_support::reset_door_state();
    receive("\x0b");
    EXPECT_TRUE(serial_state().last_byte_ctrl_k);
    receive("a");
    EXPECT_FALSE(serial_state().last_byte_ctrl_k);
}

TEST(SerialReceive, EveryByteRestartsTheInactivityCountControlBytesToo)
{
    test_support::reset_door_state();
    int restarts = 0;
    drivers::serial_hooks() = {};
    drivers::serial_hooks().on_byte_received = [&] { ++restarts; };
    // Four bytes, four restarts: 'a' is delivered, Ctrl-K is dropped, XOFF sets the hold and XON
    // releases it, yet the hook runs for each of them.
    receive("a\x0b\x13\x11");
    // The hook refers to the local counter, so it is taken out before the test returns and the
    // counter is gone.
    drivers::serial_hooks() = {};
    EXPECT_EQ(restarts, 4);
}

TEST(SerialReceive, TheRingHoldsAtMost127AndFlowControlHoldsBackAt96)
{
    test_support::reset_door_state();
    // 95 bytes is one short of the threshold. The 96th drops RTS, and 32 reads bring the count to
    // 64, where it is raised again; the gap keeps the line from switching at every byte.
    receive(std::string(95, 'a'));
    EXPECT_FALSE(serial_state().rts_dropped);
    receive("b");
    EXPECT_TRUE(serial_state().rts_dropped) << "96 waiting: the caller is held back";
    receive("c"); // held back: it waits in the device, unread
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 96);
    for (int i = 0; i < 31; ++i)
        drivers::SERIAL_READ_BYTE();
    EXPECT_TRUE(serial_state().rts_dropped) << "65 left";
    drivers::SERIAL_READ_BYTE();
    EXPECT_FALSE(serial_state().rts_dropped) << "64 left: the caller may send again";

    test_support::reset_door_state();
    serial_state().rts_dropped = false;
    // Of 130 bytes, numbered from 0, the ring keeps the newest 127. Numbers 0, 1 and 2 are lost,
    // so the first one read is number 3, the character '3'.
    for (int i = 0; i < 130; ++i) {
        receive(std::string(1, static_cast<char>('0' + i % 10)));
        // Cleared after every byte because the driver sets it again from 96 waiting bytes on, and
        // the rest would then stay in the device instead of overrunning the ring.
        serial_state().rts_dropped = false; // a line without flow control overruns
    }
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 127);
    EXPECT_EQ(static_cast<char>(drivers::SERIAL_READ_BYTE()), '3') << "the oldest bytes were lost";
}

TEST(SerialReceive, ReadingAnEmptyQueueGivesZero)
{
    test_support::reset_door_state();
    // The 0 is no proof of a byte, as a NUL reads the same; callers have to ask for the count
    // first.
    EXPECT_EQ(drivers::SERIAL_READ_BYTE(), 0);
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 0);
}

// ---- The transmit queue --------------------------------------------------------------------

TEST(SerialTransmit, TheQueueHolds2047AndSendCharDropsTheRest)
{
    test_support::reset_door_state();
    for (int i = 0; i < 2047; ++i)
        drivers::SERIAL_SEND_CHAR('x');
    EXPECT_EQ(serial_state().tx_count, 2047);
    // One byte too many: it is counted as refused and leaves the 2047 already queued untouched, as
    // the text that reaches the caller shows.
    drivers::SERIAL_SEND_CHAR('y');
    EXPECT_EQ(serial_state().tx_count, 2047);
    EXPECT_EQ(serial_state().refused_count, 1);
    EXPECT_EQ(test_support::sent_to_caller(), std::string(2047, 'x'));
}

TEST(SerialTransmit, TheRingWrapsAtItsMask)
{
    test_support::reset_door_state();
    // The first text moves the ring's indexes to 2000 and leaves the queue empty. Sending does not
    // set them back to 0, so the second text starts there and not at the ring's beginning.
    std::string first(2000, 'a');
    drivers::SERIAL_SEND_TEXT(first);
    EXPECT_EQ(test_support::sent_to_caller(), first);
    std::string second;
    // A running alphabet, unlike the single letter of the first text, shows bytes that were
    // swapped or repeated where the ring wraps.
    for (int i = 0; i < 300; ++i)
        second += static_cast<char>('a' + i % 26);
    drivers::SERIAL_SEND_TEXT(second);
    // 2000 and 300 bytes have gone through the ring, so the head stands at 2300 reduced by the
    // mask.
    EXPECT_EQ(serial_state().tx_head, (2000 + 300) & drivers::TX_QUEUE_MASK);
    EXPECT_EQ(test_support::sent_to_caller(), second);
}

TEST(SerialTransmit, FlushOutputDiscardsTheQueueAndForgetsXoff)
{
    test_support::reset_door_state();
    // The caller's XOFF holds the text in the queue.
    receive("\x13");
    drivers::SERIAL_SEND_TEXT("pending");
    // Besides emptying the queue, the flush puts both indexes back to 0 and releases the hold, so
    // output queued later does not wait for a byte from the caller.
    drivers::FLUSH_OUTPUT();
    EXPECT_EQ(serial_state().tx_count, 0);
    EXPECT_EQ(serial_state().tx_head, 0);
    EXPECT_EQ(serial_state().tx_tail, 0);
    EXPECT_FALSE(serial_state().xoff_held);
    EXPECT_EQ(test_support::sent_to_caller(), "");
}

TEST(SerialTransmit, LocalModeSendsNothing)
{
    // With false the state is left in local mode, without a caller. Neither send call queues
    // anything there, and the drain finds nothing to wait for and returns 0.
    test_support::reset_door_state(false);
    drivers::SERIAL_SEND_TEXT("hello");
    drivers::SERIAL_SEND_CHAR('x');
    EXPECT_EQ(serial_state().tx_count, 0);
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
}

// ---- A line with modem lines, without hardware -----------------------------------------------

// A clock that has moved on by `step_us` every time it is read, and a loop that only looks at
// the descriptors and never sleeps: each pause of the driver finds its span gone by before it
// comes to look, as on a machine that did not run the door for that long, or with a clock run
// many times faster (a real clock at 100000 times under qemu-arm did that to these tests).
class ClockLateAtEveryRead final : public platform::TimeSource {
public:
    // The step is given in microseconds and kept in nanoseconds, the unit the clock asks its
    // source for. From here on the clock and the loop's waiter are both replaced for the whole
    // process.
    explicit ClockLateAtEveryRead(std::int64_t step_us)
        : step_ns_(step_us * 1000)
    {
        platform::clock().set_time_source(this);
        // The waiter ignores the two times it is given and polls with a timeout of 0: descriptors
        // that are ready are still reported, but no real time is spent.
        platform::event_loop().set_waiter([](std::vector<pollfd>& watched, std::int64_t, std::int64_t) {
            return poll(watched.data(), watched.size(), 0);
        });
    }
    // The clock holds a pointer to this object, so the registration must be undone before the
    // object goes; the waiter goes with it, as it belongs to this clock.
    ~ClockLateAtEveryRead() override
    {
        platform::event_loop().set_waiter(nullptr);
        platform::clock().set_time_source(nullptr);
    }
    // A copy would not be the registered source, yet its destructor would unregister the one still
    // in use.
    ClockLateAtEveryRead(const ClockLateAtEveryRead&) = delete;
    ClockLateAtEveryRead& operator=(const ClockLateAtEveryRead&) = delete;

    // Reading the time is what moves it, so two reads never give the same value and a deadline
    // worked out from one read may be past at the next. The first read gives one step, not 0.
    std::int64_t monotonic_ns() const override { return now_ns_ += step_ns_; }
    std::int64_t wall_us() const override { return 0; }

private:
    const std::int64_t step_ns_;
    // Mutable because the interface makes reading the time a const operation, while here each read
    // advances it.
    mutable std::int64_t now_ns_ = 0;
};

// The fixture for a port with modem lines. A test changes the fake line's signals or what it
// accepts, lets the driver work, and then looks at the bytes written, the log of control changes
// and the driver's state.
class SerialFakeLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::reset_door_state();
        drivers::serial_hooks() = {};
        // The driver's waits move a stopped clock by their own spans, once nothing the line
        // holds is ready: minutes of patience pass at once, and none runs out while the line
        // still has bytes to give, however slow the machine.
        clock.emplace(test_support::Descriptors::looked_at);
        line = test_support::install_fake_line();
        // Switched on so that a missing carrier counts as a loss in these tests; sending a modem
        // command switches it off.
        serial_state().carrier_watch = true;
    }
    void TearDown() override
    {
        // The hooks go first: those set by the tests refer to locals of the test body, which are
        // gone by now.
        drivers::serial_hooks() = {};
        late_clock.reset();
        clock.reset();
    }
    // One pass of the event loop, the step between changing the line or queueing text and looking
    // at what was written.
    void pass() { platform::event_loop().run_once(platform::clock().monotonic_us()); }
    // From here on every pause of the driver is late (ClockLateAtEveryRead), by more than the
    // longest pause the driver makes.
    void make_every_pause_late()
    {
        // The stopped clock is taken away before the late one comes in, since both act on the one
        // process-wide clock and loop.
        clock.reset();
        // Twice the pause for every read: a pause that begins at one reading has already ended by
        // the next, with a whole pause to spare.
        late_clock.emplace(2 * drivers::SEND_WAIT_PAUSE_US);
    }

    std::optional<test_support::ClockMovedByWaits> clock;
    std::optional<ClockLateAtEveryRead> late_clock;
    std::shared_ptr<test_support::FakeLine> line;
};

// The first three fields are set before the query, the last two are expected after it.
struct ModemStatusCase {
    bool clear_to_send;
    bool carrier_detect;
    bool carrier_watch;
    int result;
    bool output_held;
};

// The table gives 0 for a line that may send, 1 for clear to send off with the carrier there, and
// 3 for no carrier. With clear to send off a missing carrier gives 3 even while the carrier is not
// watched. The hold follows clear to send alone: the second case gives 3 and still holds nothing.
TEST_F(SerialFakeLine, ModemStatusReadsTheLinesAsTheTableSays)
{
    const ModemStatusCase cases[] = {
        { true, true, true, 0, false },
        { true, false, true, 3, false },
        { true, false, false, 0, false }, // a modem command is being sent: no carrier is fine
        { false, true, true, 1, true },
        { false, true, false, 1, true },
        { false, false, false, 3, true },
        { false, false, true, 3, true },
    };
    for (const auto& c : cases) {
        line->clear_to_send = c.clear_to_send;
        line->carrier_detect = c.carrier_detect;
        // Data set ready is set to the opposite of the carrier, so a query that mixed up the two
        // signals would fail in every case.
        line->data_set_ready = !c.carrier_detect;
        serial_state().carrier_watch = c.carrier_watch;
        // The opposite of the expected value, so the check passes only if the query itself writes
        // the flag; dtr_on is prepared the same way.
        serial_state().output_held = !c.output_held;
        serial_state().dtr_on = false;
        SCOPED_TRACE(::testing::Message()
            << "CTS " << c.clear_to_send << " DCD " << c.carrier_detect << " watch " << c.carrier_watch);
        EXPECT_EQ(drivers::MODEM_STATUS(), c.result);
        EXPECT_EQ(serial_state().output_held, c.output_held);
        EXPECT_EQ(serial_state().dcd_on, c.carrier_detect);
        EXPECT_EQ(serial_state().dsr_on, !c.carrier_detect);
        EXPECT_TRUE(serial_state().dtr_on) << "each query turns DTR on";
    }
}

TEST_F(SerialFakeLine, EachQueryRaisesDtrAndRtsUnlessFlowControlHoldsRtsOff)
{
    // The line opened with both raised: they are dropped first, as a hang-up drops them.
    drivers::LOWER_DTR();
    line->control.clear();
    drivers::MODEM_STATUS();
    EXPECT_EQ(line->control, (std::vector<std::string> { "DTR on", "RTS on" }));
    receive(std::string(96, 'a'));
    // The 96th byte drops RTS while the bytes are being received, before a status query is made.
    EXPECT_EQ(line->control.back(), "RTS off");
    line->control.clear();
    // DTR is still up and RTS must stay down, so this query has nothing to change and the log
    // stays empty.
    drivers::MODEM_STATUS();
    EXPECT_TRUE(line->control.empty()) << "RTS stays off while 96 bytes wait";
}

TEST_F(SerialFakeLine, RtsGoesOffAt96QueuedBytesAndOnAgainAt64)
{
    // The query raises what is not yet up; clearing the log after it leaves just the changes made
    // by flow control.
    drivers::MODEM_STATUS();
    line->control.clear();
    receive(std::string(95, 'a'));
    EXPECT_TRUE(line->control.empty());
    receive("b");
    EXPECT_EQ(line->control, std::vector<std::string> { "RTS off" });
    for (int i = 0; i < 31; ++i)
        drivers::SERIAL_READ_BYTE();
    EXPECT_EQ(line->control.size(), 1u) << "65 left: RTS still off";
    drivers::SERIAL_READ_BYTE();
    EXPECT_EQ(line->control, (std::vector<std::string> { "RTS off", "RTS on" }));
}

TEST_F(SerialFakeLine, XoffStopsTheNextBurstAndAnyByteReleasesIt)
{
    receive("\x13");
    drivers::SERIAL_SEND_TEXT("held");
    pass();
    EXPECT_EQ(line->written, "");
    // The held text stays queued without the driver counting as transmitting, so the release has
    // to start the sending again.
    EXPECT_FALSE(serial_state().transmitting);
    receive("z");
    pass();
    EXPECT_EQ(line->written, "held");
    EXPECT_EQ(read_queue(), "") << "the releasing byte is not delivered";
}

TEST_F(SerialFakeLine, ClearToSendOffStopsTheBurstUntilItComesBack)
{
    line->clear_to_send = false;
    drivers::SERIAL_SEND_TEXT("wait");
    pass();
    EXPECT_EQ(line->written, "");
    EXPECT_TRUE(serial_state().output_held);
    // Nothing but the signal changes here: the next pass has to look at the line again, find it
    // clear and send the text that was kept.
    line->clear_to_send = true;
    pass();
    EXPECT_EQ(line->written, "wait");
    EXPECT_FALSE(serial_state().output_held);
}

TEST_F(SerialFakeLine, NoCarrierStopsTheBurstUnlessAModemCommandIsBeingSent)
{
    line->carrier_detect = false;
    drivers::SERIAL_SEND_TEXT("text");
    pass();
    EXPECT_EQ(line->written, "");
    // The command turns the carrier watch off, and without the watch a missing carrier is no
    // obstacle. It is written without a pass of the loop, and "text" is gone from the queue
    // instead of following it.
    drivers::SEND_MODEM_COMMAND("ATH1\r");
    EXPECT_EQ(line->written, "ATH1\r") << "queued text is discarded, the command goes straight out";
    EXPECT_FALSE(serial_state().carrier_watch);
    EXPECT_EQ(serial_state().drain_patience, drivers::MODEM_COMMAND_PATIENCE);
}

TEST_F(SerialFakeLine, DrainGivesUpAfterFiveStalledRoundsOfItsPatience)
{
    line->clear_to_send = false;
    drivers::SERIAL_SEND_TEXT("stuck");
    std::map<std::uint16_t, int> pauses_per_round;
    drivers::serial_hooks().on_drain_pause = [&](std::uint16_t round) { ++pauses_per_round[round]; };
    // The result 1 means the drain gave up. The text has 5 bytes, but a round has 100 pauses: its
    // length comes from the patience in force and not from what is queued. Five rounds in which
    // nothing leaves make 500 pauses.
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 1);
    EXPECT_TRUE(serial_state().output_held);
    EXPECT_EQ(pauses_per_round,
        (std::map<std::uint16_t, int> { { 1, 100 }, { 2, 100 }, { 3, 100 }, { 4, 100 }, { 5, 100 } }));
}

TEST_F(SerialFakeLine, DrainStopsAtOnceOnALostCarrierOrAnEndedSession)
{
    line->clear_to_send = false;
    drivers::SERIAL_SEND_TEXT("stuck");
    int pauses = 0;
    drivers::serial_hooks().on_drain_pause = [&](std::uint16_t) { ++pauses; };
    door::door_info.carrier_lost = true;
    // 0 is also the answer when the drain is abandoned, so it does not prove that the text has
    // left; "stuck" is still queued for the second half of the test.
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    door::door_info.carrier_lost = false;
    // The session ends inside the keyboard hook. That the pause count stays 0 shows the drain
    // polls the keyboard and looks at the session before it pauses for the first time.
    drivers::serial_hooks().poll_keyboard = [] { door::door_info.session_ended = true; };
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(serial_state().output_held);
}

TEST_F(SerialFakeLine, DrainReturnsOnceTheQueueHasLeft)
{
    drivers::SERIAL_SEND_TEXT("goes");
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    EXPECT_EQ(line->written, "goes");
    EXPECT_FALSE(serial_state().output_held);
}

TEST_F(SerialFakeLine, EveryPauseOfTheDrainServesTheLineHoweverLateItComesToLook)
{
    // Called before the text is queued, so the whole drain runs on the late clock. A pause must
    // serve the loop at least once even if its end has already passed, or the drain would count
    // down its rounds without writing a byte.
    make_every_pause_late();
    drivers::SERIAL_SEND_TEXT("goes");
    int pauses = 0;
    drivers::serial_hooks().on_drain_pause = [&](std::uint16_t) { ++pauses; };
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0) << "a pause that served the line never would count as stalled";
    EXPECT_EQ(line->written, "goes");
    EXPECT_EQ(pauses, 1) << "the first pause wrote the queue";
    EXPECT_FALSE(serial_state().output_held);
}

// The sender waiting for room while the caller holds XOFF: N rounds of 200 ms, N the bytes
// queued, the keyboard polled in each.
class SerialHeldSender : public SerialFakeLine {
protected:
    // Fills the 2047-byte queue and leaves XOFF as the one thing that holds it. The device takes
    // nothing while the queue fills, so no byte slips out; once the hold is on it takes everything
    // again.
    void fill_and_hold()
    {
        line->accepts = 0;
        for (int i = 0; i < 2047; ++i)
            drivers::SERIAL_SEND_CHAR('q');
        receive("\x13");
        line->accepts = SIZE_MAX;
        // Installed last, so the polls counted are those of the send under test.
        drivers::serial_hooks().poll_keyboard = [this] {
            ++keyboard_polls;
            // Called after the count is raised, so a test sees the first poll as number 1.
            if (on_poll)
                on_poll(keyboard_polls);
        };
    }
    int keyboard_polls = 0;
    std::function<void(int)> on_poll;
};

TEST_F(SerialHeldSender, AfterNRoundsWithoutCarrierTheTextStopsAndTheCarrierIsLost)
{
    fill_and_hold();
    // The carrier goes after the queue is full, so the sender begins its wait and finds the loss
    // at the end of it.
    line->carrier_detect = false;
    drivers::SERIAL_SEND_TEXT("more");
    // One poll for each of the 2047 rounds. At 200 ms a round that is 409.4 seconds of the door's
    // clock, passed by the waits themselves.
    EXPECT_EQ(keyboard_polls, 2047);
    EXPECT_TRUE(serial_state().output_held);
    EXPECT_TRUE(door::door_info.session_ended);
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_EQ(line->written, "");
}

TEST_F(SerialHeldSender, AnyByteFromTheCallerReleasesTheWaitingSender)
{
    fill_and_hold();
    on_poll = [](int polls) {
        // The byte comes in during the third round's poll, and there is no fourth: the sender sees
        // the release in the same round. The byte waiting for room is then queued and not refused,
        // so the text follows the 2047 bytes without a gap.
        if (polls == 3)
            receive("x");
    };
    drivers::SERIAL_SEND_TEXT("more");
    EXPECT_EQ(keyboard_polls, 3);
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    EXPECT_EQ(line->written, std::string(2047, 'q') + "more");
    EXPECT_EQ(serial_state().refused_count, 0);
    EXPECT_FALSE(door::door_info.session_ended);
}

TEST_F(SerialHeldSender, WithTheCarrierPresentItWaitsOnUntilTheSessionEnds)
{
    fill_and_hold();
    on_poll = [](int polls) {
        // The first wait of 2047 rounds ends with the carrier still there, so the byte is tried
        // again, refused, and a second wait begins. Ending the session 10 rounds into it gives
        // 2057 polls.
        if (polls == 2047 + 10)
            door::door_info.session_ended = true;
    };
    drivers::SERIAL_SEND_TEXT("more");
    EXPECT_EQ(keyboard_polls, 2047 + 10) << "a second wait of N rounds followed the first";
    EXPECT_FALSE(door::door_info.carrier_lost);
    EXPECT_EQ(serial_state().refused_count, 1) << "the byte refused again after the first wait";
}

TEST_F(SerialHeldSender, TheCallersByteReleasesTheSenderInItsFirstPauseHoweverLateThePause)
{
    fill_and_hold();
    // Switched after the filling, so that the late clock covers the sender's wait and nothing
    // before it.
    make_every_pause_late();
    // The releasing byte waits on the line for the loop's next look.
    test_support::type_for_next_pass(*line, "x");
    drivers::SERIAL_SEND_TEXT("more");
    EXPECT_EQ(keyboard_polls, 1) << "the first round's pause read the byte, not a round 2047 rounds on";
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    EXPECT_EQ(line->written, std::string(2047, 'q') + "more");
    EXPECT_FALSE(door::door_info.session_ended);
}

TEST_F(SerialFakeLine, DtrFollowsRaiseAndLowerAndLoweringStopsTheLine)
{
    drivers::LOWER_DTR();
    EXPECT_FALSE(serial_state().dtr_on);
    EXPECT_EQ(line->control, (std::vector<std::string> { "DTR off", "RTS off" }));
    EXPECT_FALSE(line->hung_up) << "a port with modem lines only drops DTR";
    // Text sent with DTR down is queued but stays where it is. Raising DTR starts the line again,
    // and the same text goes out on the next pass without being sent a second time.
    drivers::SERIAL_SEND_TEXT("after");
    pass();
    EXPECT_EQ(line->written, "") << "with DTR down the serial interrupt is off";
    drivers::RAISE_DTR();
    EXPECT_TRUE(serial_state().dtr_on);
    EXPECT_EQ(serial_state().fifo_depth, 15);
    pass();
    EXPECT_EQ(line->written, "after");
}

TEST_F(SerialFakeLine, ClosingRestoresTheModemLinesWithRtsOffAfterALostCarrier)
{
    for (bool carrier_lost : { false, true }) {
        // A closed line is of no more use, so each turn installs a new one; the carrier flag is
        // set after that and before the close that reads it.
        line = test_support::install_fake_line();
        door::door_info.carrier_lost = carrier_lost;
        drivers::CLOSE_LINE();
        ASSERT_TRUE(line->closed_with.has_value());
        EXPECT_EQ(*line->closed_with,
            carrier_lost ? drivers::LineDevice::ModemLinesOnClose::request_to_send_off
                         : drivers::LineDevice::ModemLinesOnClose::as_found);
        EXPECT_FALSE(serial_state().line_open);
    }
}

TEST_F(SerialFakeLine, ClosingResumesTheTimerAndWaitsOnePauseForEachQueuedByte)
{
    drivers::SUSPEND_TIMER();
    // The device takes nothing, so the 30 bytes stay queued through the whole close and the rounds
    // keep their full length.
    line->accepts = 0;
    drivers::SERIAL_SEND_TEXT(std::string(30, 'w'));
    std::map<std::uint16_t, int> pauses_per_round;
    drivers::serial_hooks().on_drain_pause = [&](std::uint16_t round) { ++pauses_per_round[round]; };
    drivers::CLOSE_LINE();
    EXPECT_FALSE(drivers::timer_state().timer_suspended);
    EXPECT_EQ(pauses_per_round.size(), 5u);
    // The fifth round still has 30 pauses, one for each byte, because none has left by then. The
    // close then goes ahead with the output still held.
    EXPECT_EQ(pauses_per_round[5], 30);
    EXPECT_TRUE(serial_state().output_held);
}

TEST_F(SerialFakeLine, AStreamHasClearToSendOnAndItsPeerForCarrier)
{
    // With false the fake line has no modem lines and behaves as a stream.
    line = test_support::install_fake_line(false);
    EXPECT_EQ(drivers::MODEM_STATUS(), 0);
    EXPECT_TRUE(serial_state().dcd_on);
    EXPECT_TRUE(line->control.empty()) << "a stream has no DTR or RTS to raise";
    drivers::LOWER_DTR();
    EXPECT_TRUE(line->hung_up) << "dropping DTR hangs a stream up";
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_TRUE(door::door_info.session_ended);
    // The query after the hang-up finds no peer and answers 3, the same code as a modem line
    // without carrier.
    EXPECT_EQ(drivers::MODEM_STATUS(), 3);
    EXPECT_FALSE(serial_state().dcd_on);
}

// ---- A real socket -------------------------------------------------------------------------

class SocketLine : public ::testing::Test {
protected:
    // The order matters: the stopped clock has to be in place and the descriptors set before the
    // line is opened, since opening uses both. The flags that steer this are set in the
    // constructors of the derived fixtures, which run before SetUp.
    void SetUp() override
    {
        test_support::reset_door_state(false);
        // The reset leaves local mode on, in which nothing would be sent; here a real caller sits
        // at the other end of the socket.
        door::door_info.local_mode = false;
        drivers::serial_hooks() = {};
        drivers::line_choice = {};
        platform::clock().configure(nullptr, nullptr);
        if (stopped_clock)
            clock.emplace(test_support::Descriptors::looked_at);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        // The socket carries both directions, so the door reads and writes the same descriptor.
        drivers::set_line_descriptors(sockets[0], sockets[0]);
        if (open_in_set_up)
            drivers::OPEN_LINE(1);
    }
    void TearDown() override
    {
        // A waiter a test set went with it; the stopped clock's still moves the close's waits.
        if (!clock)
            platform::event_loop().set_waiter(nullptr);
        // The line is closed while its descriptors are still open, as the close drains the queue
        // through them. Some tests have already closed it, so this may be a second close.
        drivers::CLOSE_LINE();
        clock.reset();
        // Set back before the sockets are closed, so that the driver does not keep numbers the
        // system may hand out again.
        drivers::set_line_descriptors(STDIN_FILENO, STDOUT_FILENO);
        drivers::serial_hooks() = {};
        platform::clock().configure(nullptr, nullptr);
        close(sockets[0]);
        // A test that closes the caller's end itself sets it to -1; closing it again here could
        // hit a descriptor opened since.
        if (sockets[1] >= 0)
            close(sockets[1]);
    }
    // Fills the socket's buffer so that the line takes nothing more until the peer reads.
    void fill_the_socket()
    {
        // A small send buffer is full after little data, whatever the system's default size.
        int small = 4096;
        setsockopt(sockets[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        // The filler is dots, a character none of the texts sent after it contains, so the
        // caller's side can tell it from the text.
        std::string block(1024, '.');
        // The loop ends when the socket has no room: with MSG_DONTWAIT the send then fails instead
        // of blocking.
        while (send(sockets[0], block.data(), block.size(), MSG_DONTWAIT) > 0) { }
    }
    int sockets[2] = { -1, -1 };
    bool open_in_set_up = true;
    bool stopped_clock = false;
    std::optional<test_support::ClockMovedByWaits> clock;
};

// The same line with the door's clock stopped and moved only by the loop's waits, once nothing
// the socket holds is ready: a test that serves the loop for a span sees what that span brings,
// however loaded the machine. (The tests with a caller's thread stay on the real clock: a
// stopped clock would jump through the sender's patience while that thread merely waits its turn.)
class SocketLineStoppedClock : public SocketLine {
protected:
    SocketLineStoppedClock() { stopped_clock = true; }
};

TEST_F(SocketLine, LongTextArrivesWholeAndInOrderThroughTheQueue)
{
    std::string text;
    // 20000 bytes are nearly ten times what the ring holds, so the sender has to empty it again
    // and again in the middle of the text.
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
    // The thread writes `arrived` without a lock, so the string may be read only after the join.
    caller.join();
    EXPECT_EQ(arrived.size(), text.size());
    EXPECT_TRUE(arrived == text);
    EXPECT_FALSE(door::door_info.carrier_lost);
}

// The loop's waits, done as the loop does them (ppoll) and noted: how long each could last
// and whether it woke for room on the line.
struct NotedWaits {
    // One wait of the loop: how long it could have lasted, INT64_MAX for one without an end, and
    // whether room on the line would have ended it.
    struct Wait {
        std::int64_t longest_us;
        bool wakes_for_room;
    };
    std::vector<Wait> waits;
    // Set at the first wait that room on the line would end: the sender has met a full line.
    std::promise<void> held_for_room;
    // A promise can be fulfilled once and a second set_value throws, so this flag lets only the
    // first wait for room through.
    bool held_noted = false;

    // The waiter keeps a pointer to this object, so the loop must not run after the object is gone
    // until the waiter is replaced; the fixture's TearDown removes it before it closes the line.
    void install(int line_fd)
    {
        platform::event_loop().set_waiter(
            [this, line_fd](std::vector<pollfd>& descriptors, std::int64_t now_us, std::int64_t wake_at_us) {
                bool for_room = false;
                for (const auto& descriptor : descriptors)
                    for_room = for_room || (descriptor.fd == line_fd && (descriptor.events & POLLOUT));
                // INT64_MAX stands for no deadline and is kept as it is; any other wake time
                // becomes a span from now.
                std::int64_t longest_us = wake_at_us == INT64_MAX ? INT64_MAX : wake_at_us - now_us;
                // A span of 0 or less is a mere look at the descriptors and is not noted, so an
                // empty list means the driver never had to wait.
                if (longest_us > 0)
                    waits.push_back(Wait { longest_us, for_room });
                if (for_room && !held_noted) {
                    held_noted = true;
                    held_for_room.set_value();
                }
                // The span is on the door's clock and ppoll needs real time. When the two run at
                // the same speed, 200000 us become 0 seconds and 200'000'000 ns.
                std::int64_t wait_ns = platform::clock().real_ns_for(longest_us);
                timespec timeout { static_cast<time_t>(wait_ns / 1'000'000'000),
                    static_cast<long>(wait_ns % 1'000'000'000) };
                // A null timeout lets ppoll block until a descriptor is ready, which is what a
                // wait without a deadline asks for.
                return ppoll(descriptors.data(), descriptors.size(),
                    longest_us == INT64_MAX ? nullptr : &timeout, nullptr);
            });
    }
    std::size_t timed() const { return waits.size(); }
    // For the caller's thread: returns once the sender waits for room (or the test's patience
    // runs out, and the test fails on what the sender did).
    static void await_held(std::future<void>& held)
    {
        // The result is ignored on purpose: after the limit the thread goes on, so the test can
        // end and be joined even if the sender never waited.
        held.wait_for(std::chrono::milliseconds(test_support::WAIT_MS));
    }
};

TEST_F(SocketLine, AScreenLongerThanTheRingGoesOutWithoutATimedWaitOnALineThatTakesIt)
{
    NotedWaits noted;
    noted.install(sockets[0]);
    std::string screen;
    for (int i = 0; i < 5000; ++i)
        screen += static_cast<char>('a' + i % 26);
    // 5000 bytes do not fit into the ring at once. The sender has to write it out on the way, and
    // on a socket with room it can do that without sleeping.
    drivers::SERIAL_SEND_TEXT(screen);
    EXPECT_EQ(noted.timed(), 0U) << "the sender waited with the ring already sent";
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    EXPECT_EQ(noted.timed(), 0U) << "the drain waited with everything sent";
    // Nobody has read until now: the whole screen lay in the socket's buffer, so it can be fetched
    // without waiting.
    EXPECT_TRUE(read_now(sockets[1]) == screen);
}

TEST_F(SocketLine, ASenderMeetingAFullLineWakesWhenTheLineTakesBytes)
{
    fill_the_socket();
    NotedWaits noted;
    noted.install(sockets[0]);
    // Taken before the thread starts and before anything is sent, so the signal cannot be missed:
    // a future keeps it even if it is set first.
    std::future<void> held = noted.held_for_room.get_future();
    std::string text(6000, 'w');
    std::size_t arrived = 0;
    std::thread caller([&] {
        // Reading earlier would make room before the sender meets the full line, and there might
        // be no wait to look at.
        NotedWaits::await_held(held);
        char buffer[4096];
        while (arrived < text.size()) {
            ssize_t got = read(sockets[1], buffer, sizeof buffer);
            if (got <= 0)
                break;
            // Just the letters of the text count; the dots that filled the socket come first and
            // are passed over.
            arrived += static_cast<std::size_t>(std::count(buffer, buffer + got, 'w'));
        }
    });
    drivers::SERIAL_SEND_TEXT(text);
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    caller.join();
    EXPECT_EQ(arrived, text.size());
    // Without this the loop below could run over an empty list and prove nothing.
    ASSERT_GT(noted.timed(), 0U) << "the full line held the sender back";
    for (const auto& wait : noted.waits) {
        EXPECT_TRUE(wait.wakes_for_room) << "a wait that room on the line would not end";
        EXPECT_LE(wait.longest_us, drivers::SEND_WAIT_PAUSE_US) << "longer than the sender's own pause";
    }
}

TEST_F(SocketLineStoppedClock, CallerHangingUpIsCarrierLoss)
{
    close(sockets[1]);
    sockets[1] = -1;
    // The condition ends the service as soon as the hang-up is seen; the two seconds are just the
    // bound.
    service_for_us(2'000'000, [] { return door::door_info.session_ended; });
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_TRUE(door::door_info.session_ended);
    EXPECT_EQ(door::door_info.exit_reason, door::EXIT_CARRIER_LOST);
    EXPECT_EQ(drivers::timer_state().carrier_failures, 0) << "a stream's hang-up needs no count";
    drivers::SERIAL_SEND_TEXT("nobody is there"); // must not block or crash
    EXPECT_EQ(drivers::MODEM_STATUS(), 3);
}

TEST_F(SocketLineStoppedClock, BytesFromTheCallerReachTheReceiveQueue)
{
    ASSERT_EQ(write(sockets[1], "hi", 2), 2);
    // Waits for both bytes, since a stream does not promise that they are read together.
    service_for_us(2'000'000, [] { return drivers::SERIAL_BYTES_WAITING() >= 2; });
    EXPECT_EQ(read_queue(), "hi");
}

TEST_F(SocketLineStoppedClock, XoffStopsOutputBeforeTheNextWriteAndAnyByteReleasesIt)
{
    ASSERT_EQ(write(sockets[1], "\x13", 1), 1);
    service_for_us(2'000'000, [] { return serial_state().xoff_held; });
    ASSERT_TRUE(serial_state().xoff_held);
    drivers::SERIAL_SEND_TEXT("held back");
    // No condition here: the loop is served for 50 ms in which the text could go out, so the empty
    // socket afterwards means that the hold worked.
    service_for_us(50'000);
    EXPECT_EQ(read_now(sockets[1]), "");
    ASSERT_EQ(write(sockets[1], "x", 1), 1);
    // An empty queue tells that the text was written, so the peer can read it at once.
    service_for_us(2'000'000, [] { return serial_state().tx_count == 0; });
    EXPECT_EQ(read_now(sockets[1]), "held back");
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 0) << "the releasing byte is not delivered";
    ASSERT_EQ(write(sockets[1], "y", 1), 1);
    service_for_us(2'000'000, [] { return drivers::SERIAL_BYTES_WAITING() > 0; });
    EXPECT_EQ(read_queue(), "y") << "the byte after it is an ordinary byte again";
}

TEST_F(SocketLineStoppedClock, CtrlKFromTheCallerIsDropped)
{
    ASSERT_EQ(write(sockets[1],
                  "a\x0b"
                  "b",
                  3),
        3);
    // Three bytes were written but two are waited for, as Ctrl-K never enters the queue; a wait
    // for three would run to its bound.
    service_for_us(2'000'000, [] { return drivers::SERIAL_BYTES_WAITING() >= 2; });
    EXPECT_EQ(read_queue(), "ab");
}

TEST_F(SocketLineStoppedClock, FlowControlStopsReadingAt96AndResumesAt64WithoutLosingAByte)
{
    std::string typed;
    for (int i = 0; i < 200; ++i)
        typed += static_cast<char>('0' + i % 75);
    ASSERT_EQ(write(sockets[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    service_for_us(2'000'000, [] { return drivers::SERIAL_BYTES_WAITING() >= 96; });
    // Another 20 ms in which the driver could read on beyond 96; the count must not move.
    service_for_us(20'000);
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 96);
    EXPECT_TRUE(serial_state().rts_dropped);
    int unread = 0;
    ioctl(sockets[0], FIONREAD, &unread);
    // 200 bytes typed less the 96 read leave 104.
    EXPECT_EQ(unread, 104) << "the rest waits in the socket";

    std::string delivered;
    for (int i = 0; i < 31; ++i)
        delivered += static_cast<char>(drivers::SERIAL_READ_BYTE());
    service_for_us(20'000);
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 65) << "still held back at 65";
    // The 32nd read brings the count to 64. The driver may then take 32 more and stops at 96
    // again, which leaves 72 in the socket.
    delivered += static_cast<char>(drivers::SERIAL_READ_BYTE());
    EXPECT_FALSE(serial_state().rts_dropped);
    service_for_us(2'000'000, [] { return drivers::SERIAL_BYTES_WAITING() >= 96; });
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 96) << "reading resumed up to the threshold again";
    // 32 bytes are delivered so far and 96 are queued, which makes 128; the last 72 follow once
    // the queue has been emptied. The loop is served only when a read brought nothing.
    while (delivered.size() < typed.size()) {
        std::string more = read_queue();
        delivered += more;
        if (more.empty())
            service_for_us(2'000'000, [] { return drivers::SERIAL_BYTES_WAITING() > 0; });
    }
    EXPECT_EQ(delivered, typed);
}

TEST_F(SocketLine, TheSenderWaitsForASlowReaderAndLosesNothing)
{
    fill_the_socket();
    // The caller's reads give up after five seconds, so the thread ends even if bytes are missing
    // and the comparison can report it.
    timeval patience { 5, 0 };
    setsockopt(sockets[1], SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    NotedWaits noted;
    noted.install(sockets[0]);
    std::future<void> held = noted.held_for_room.get_future();
    std::string text(6000, 's');
    std::string arrived;
    std::thread caller([&] {
        char buffer[700];
        std::size_t expected = text.size();
        NotedWaits::await_held(held);
        std::string all;
        while (true) {
            ssize_t got = read(sockets[1], buffer, sizeof buffer);
            if (got <= 0)
                break;
            all.append(buffer, static_cast<std::size_t>(got));
            // The text begins at the first 's', after the dots. The thread stops once 6000 bytes
            // have come from there on, as the socket stays open and no end of file would stop it.
            if (all.find('s') != std::string::npos && all.size() - all.find('s') >= expected)
                break;
            usleep(1000);
        }
        if (all.find('s') != std::string::npos)
            arrived = all.substr(all.find('s'));
    });
    drivers::SERIAL_SEND_TEXT(text);
    // The waiter runs in the same thread as the sender, so the flag can be read here while the
    // caller's thread is still at work.
    EXPECT_TRUE(noted.held_noted) << "the text outran the reader";
    EXPECT_EQ(drivers::DRAIN_OUTPUT(), 0);
    caller.join();
    EXPECT_EQ(arrived, text);
    EXPECT_EQ(serial_state().refused_count, 0);
}

TEST_F(SocketLine, AHangUpWhileTheSenderWaitsStopsTheText)
{
    fill_the_socket();
    NotedWaits noted;
    noted.install(sockets[0]);
    std::future<void> held = noted.held_for_room.get_future();
    std::thread caller([&] {
        NotedWaits::await_held(held);
        // A shutdown ends the connection but keeps the descriptor, so TearDown can close it and
        // the thread need not change the fixture's fields.
        shutdown(sockets[1], SHUT_RDWR);
    });
    // The call has to come back although most of the 5000 bytes can no longer be sent; a sender
    // that waited on would never reach the join.
    drivers::SERIAL_SEND_TEXT(std::string(5000, 'h'));
    caller.join();
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_TRUE(door::door_info.session_ended);
}

TEST_F(SocketLine, LoweringDtrHangsTheSocketUp)
{
    drivers::LOWER_DTR();
    EXPECT_FALSE(serial_state().dtr_on);
    EXPECT_TRUE(door::door_info.carrier_lost);
    char byte = 0;
    // A read of 0 is the end of the stream. The read may block, so it returns here because the
    // connection is really closed.
    EXPECT_EQ(read(sockets[1], &byte, 1), 0) << "the caller's end sees the connection close";
}

TEST_F(SocketLineStoppedClock, AModemCommandReplacesWhatIsQueued)
{
    drivers::SERIAL_SEND_TEXT("never sent");
    // The loop has not run since the text was queued, so the text is still in the ring and is
    // thrown away before the command goes out.
    drivers::SEND_MODEM_COMMAND("ATH1\r");
    service_for_us(20'000);
    EXPECT_EQ(read_now(sockets[1]), "ATH1\r");
}

TEST_F(SocketLine, ClosingWith300BytesQueuedAllows300PausesPerRoundAndFiveStalledRounds)
{
    // The pauses add up to minutes of the door's clock, each passed by the wait itself; the
    // caller is not idle that long.
    test_support::ClockMovedByWaits clock;
    drivers::SET_KEYBOARD_TIMEOUT(100, 100);
    fill_the_socket();
    for (int i = 0; i < 300; ++i)
        drivers::SERIAL_SEND_CHAR('c');
    // The full socket took none of the bytes. The count matters because it becomes the number of
    // pauses in a round.
    ASSERT_EQ(serial_state().tx_count, 300);
    std::map<std::uint16_t, int> pauses_per_round;
    drivers::serial_hooks().on_drain_pause = [&](std::uint16_t round) { ++pauses_per_round[round]; };
    std::int64_t started_us = platform::clock().monotonic_us();
    drivers::CLOSE_LINE();
    std::int64_t waited_us = platform::clock().monotonic_us() - started_us;
    EXPECT_EQ(pauses_per_round,
        (std::map<std::uint16_t, int> { { 1, 300 }, { 2, 300 }, { 3, 300 }, { 4, 300 }, { 5, 300 } }));
    // Five rounds of 300 pauses are 1500 pauses. The time is taken from the door's clock, as next
    // to no real time passes.
    EXPECT_GE(waited_us, 1500 * drivers::DRAIN_PAUSE_US) << "on the door's own clock";
    EXPECT_TRUE(serial_state().output_held);
    EXPECT_FALSE(serial_state().line_open);
}

class SocketLineOpen : public SocketLine {
protected:
    // Leaves the opening to the test, which first changes the caller's end, the descriptors or the
    // port number.
    SocketLineOpen() { open_in_set_up = false; }
};

TEST_F(SocketLineOpen, ACallerAlreadyGoneAtOpenEndsTheDoorAtOnce)
{
    close(sockets[1]);
    sockets[1] = -1;
    // The caller's end was closed before this call, so the opening itself has to notice the loss,
    // without a pass of the loop.
    drivers::OPEN_LINE(1);
    EXPECT_FALSE(serial_state().line_open);
    EXPECT_TRUE(door::door_info.session_ended);
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_FALSE(serial_state().dtr_on);
    EXPECT_TRUE(serial_state().handlers_installed) << "the handlers are installed all the same";
}

TEST_F(SocketLineOpen, TheDropFilesComPortDoesNotMatterOnTheStandardStreams)
{
    // Closing the line leaves the descriptors usable, so the same socket can be opened again in
    // the next turn.
    for (int com_port : { 0, 1, 5 }) {
        drivers::OPEN_LINE(com_port);
        EXPECT_TRUE(serial_state().line_open) << "COM" << com_port;
        EXPECT_EQ(serial_state().fifo_depth, 15) << "a stream moves bursts";
        drivers::CLOSE_LINE();
    }
}

TEST_F(SocketLineOpen, APipePairLineHangsUpByLettingGo)
{
    int to_door[2];
    int from_door[2];
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    // The door reads from one pipe and writes to the other, so unlike a socket the line has two
    // different descriptors.
    drivers::set_line_descriptors(to_door[0], from_door[1]);
    drivers::OPEN_LINE(1);
    ASSERT_TRUE(serial_state().line_open);
    drivers::LOWER_DTR();
    char byte = 0;
    // A pipe reports its end only when no write end is open. from_door[1] is the sole write end,
    // so the driver must have let go of that very descriptor; otherwise this read would block.
    EXPECT_EQ(read(from_door[0], &byte, 1), 0) << "the door no longer holds the pipe";
    EXPECT_TRUE(door::door_info.carrier_lost);
    drivers::CLOSE_LINE();
    for (int fd : { to_door[0], to_door[1], from_door[0], from_door[1] })
        close(fd);
}

} // namespace
