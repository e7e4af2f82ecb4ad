// The tick handler driven tick by tick: carrier checks and their never-reset count, counted
// seconds and minutes, caller inactivity with its beeps and time-out, the tone, the suspended
// timer, the Ctrl-Break and hang-up signals.
#include "door/door_info.h"
#include "drivers/local_console.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/signals.h"
#include "support/door_state.h"
#include "support/fake_line_device.h"
#include "support/stopped_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using drivers::timer_state;

// A counted second is 19 ticks and a counted minute is 59 such seconds, so a minute here is 1121
// ticks. The handler's own minutes are meant, not clock time.
constexpr int TICKS_PER_MINUTE = 19 * 59;

// Drives the handler by direct calls against a fake line, with no real timer running. `ticks`
// numbers the calls from 1, so tests can state the exact tick at which something must happen.
class TimerTick : public ::testing::Test {
protected:
    // Table tests call this again for each row, on top of the framework's own call, so it must
    // bring back everything a row could have changed, the tick count and the recorded beeps
    // included.
    void SetUp() override
    {
        test_support::reset_door_state();
        drivers::serial_hooks() = {};
        line = test_support::install_fake_line();
        door::door_info.screen_display = true;
        saved_silenced = drivers::speaker_silenced;
        drivers::speaker_silenced = false;
        ticks = 0;
        bel_ticks.clear();
        tone_ticks.clear();
    }
    void TearDown() override
    {
        drivers::serial_hooks() = {};
        drivers::speaker_silenced = saved_silenced;
    }

    // Runs ticks until the count or the end of the session, noting the ticks at which a BEL
    // reached the caller and a tone started.
    void run_ticks(int count)
    {
        // The loop stops on the tick that ends the session, so `ticks` then holds the tick of the
        // time-out or carrier loss, and tests compare it with an exact value.
        for (int i = 0; i < count && !door::door_info.session_ended; ++i)
            one_tick();
    }
    void one_tick()
    {
        // A bell is noticed by the growth of the fake line's output, so any byte written during
        // the tick would count as one. The speaker is noted beforehand for the same reason: only
        // its change from off to on marks a new tone, not the ticks through which it keeps
        // sounding.
        std::size_t bells_before = line->written.size();
        bool speaker_before = timer_state().speaker_on;
        drivers::TIMER_TICK();
        // The count moves after the handler has run. A callback made from inside the handler
        // therefore sees the previous number and has to add one to name the current tick.
        ++ticks;
        if (line->written.size() > bells_before)
            bel_ticks.push_back(ticks);
        if (timer_state().speaker_on && !speaker_before)
            tone_ticks.push_back(ticks);
    }
    // Turns tick numbers into counted minutes, for example 2242 into 2. A beep off a minute
    // boundary fails the test but is still listed, rounded down, so the comparison that follows
    // shows the whole sequence.
    static std::vector<int> minutes(const std::vector<int>& at_ticks)
    {
        std::vector<int> result;
        for (int tick : at_ticks) {
            EXPECT_EQ(tick % TICKS_PER_MINUTE, 0) << "a beep between counted minutes, at tick " << tick;
            result.push_back(tick / TICKS_PER_MINUTE);
        }
        return result;
    }

    std::shared_ptr<test_support::FakeLine> line;
    bool saved_silenced = false;
    int ticks = 0;
    std::vector<int> bel_ticks;
    std::vector<int> tone_ticks;
};

// The countdown starts at 10 and later checks come nine ticks apart, so check n falls on tick 10 +
// 9 * (n - 1). The tenth is at tick 91, which is why 90 ticks leave nine failures and one more
// ends the door.
TEST_F(TimerTick, TheCarrierIsReadEveryNineTicksAndTheTenthFailureEndsTheDoor)
{
    // Limits of 100 minutes keep warnings and the time-out away from a test that is about
    // something else.
    drivers::SET_KEYBOARD_TIMEOUT(100, 100);
    std::vector<int> read_at;
    line->carrier = [&](int) {
        read_at.push_back(ticks + 1);
        return false;
    };
    run_ticks(90);
    EXPECT_EQ(timer_state().carrier_failures, 9);
    EXPECT_FALSE(door::door_info.session_ended);
    run_ticks(1);
    EXPECT_TRUE(door::door_info.carrier_lost);
    EXPECT_TRUE(door::door_info.session_ended);
    EXPECT_EQ(door::door_info.exit_reason, door::EXIT_CARRIER_LOST);
    EXPECT_EQ(read_at, (std::vector<int> { 10, 19, 28, 37, 46, 55, 64, 73, 82, 91 }));

    // With the carrier lost the counting stops; only the tone still runs down.
    std::uint16_t ticks_then = timer_state().tick_count;
    // `run_ticks` does nothing once the session has ended, so the flag is cleared to let the ticks
    // through. `carrier_lost` stays set, and it is what must hold the handler back: 50 more ticks
    // would otherwise bring five more checks, at 100, 109, 118, 127 and 136.
    door::door_info.session_ended = false;
    run_ticks(50);
    EXPECT_EQ(timer_state().tick_count, ticks_then);
    EXPECT_EQ(read_at.size(), 10u);
}

// Successful checks must not clear the failure count. Checks 50, 100 and so on up to 450 give nine
// failures among the first 499 checks, and check 500, at tick 10 + 9 * 499 = 4501, gives the tenth
// despite the 49 good ones before it.
TEST_F(TimerTick, TenFailedChecksFarApartStillEndTheDoor)
{
    drivers::SET_KEYBOARD_TIMEOUT(100, 100);
    line->carrier = [](int check) { return check % 50 != 0; }; // one failure in fifty checks
    run_ticks(10 + 9 * 498);
    EXPECT_EQ(timer_state().carrier_failures, 9);
    EXPECT_FALSE(door::door_info.carrier_lost);
    run_ticks(9);
    EXPECT_TRUE(door::door_info.carrier_lost) << "the 500th check is the tenth failure";
    EXPECT_EQ(ticks, 10 + 9 * 499);
}

TEST_F(TimerTick, SecondsAre19TicksAndTheMinuteFlagComesAfter59OfThem)
{
    drivers::SET_KEYBOARD_TIMEOUT(100, 100);
    run_ticks(18);
    EXPECT_EQ(timer_state().status_seconds, 0);
    run_ticks(1);
    EXPECT_EQ(timer_state().status_seconds, 1);
    EXPECT_EQ(timer_state().tick_count, 0);
    // Brings the total to 1120 ticks, one short of the counted minute, so that the next single
    // tick must set the flag, wrap the seconds to 0 and count the idle minute all at once.
    run_ticks(TICKS_PER_MINUTE - 19 - 1);
    EXPECT_FALSE(timer_state().minute_flag);
    run_ticks(1);
    EXPECT_TRUE(timer_state().minute_flag);
    EXPECT_EQ(timer_state().status_seconds, 0);
    EXPECT_EQ(timer_state().idle_minutes, 1);
}

// One pair of limits with the counted minutes at which both the caller's BEL and the local tone
// must start.
struct IdleCase {
    const char* name;
    std::uint8_t warning_minutes;
    std::uint8_t timeout_minutes;
    std::vector<int> beep_minutes;
    int ended_at_minute; // 0: never within the run
};

// Beeps start at the warning minute and repeat each minute up to and including the time-out. With
// equal limits the warning and the time-out share one beep. The last row shows that the time-out
// minute passed before warnings began has no effect, so the session goes on.
TEST_F(TimerTick, AnIdleCallerIsWarnedAndTimedOutAsTheLimitsSay)
{
    const IdleCase cases[] = {
        { "limits 2 and 6", 2, 6, { 2, 3, 4, 5, 6 }, 6 },
        { "the start-up limits 2 and 5", 2, 5, { 2, 3, 4, 5 }, 5 },
        { "3 and 3: only the time-out's beep", 3, 3, { 3 }, 3 },
        { "a time-out below the warning never ends", 5, 3, { 5, 6, 7, 8, 9, 10 }, 0 },
    };
    for (const auto& c : cases) {
        SetUp();
        ticks = 0;
        bel_ticks.clear();
        tone_ticks.clear();
        drivers::SET_KEYBOARD_TIMEOUT(c.warning_minutes, c.timeout_minutes);
        // Ten minutes go beyond the time-outs of the first three rows, which stop early, and give
        // the last row room for its beeps at minutes 5 to 10.
        run_ticks(10 * TICKS_PER_MINUTE);
        EXPECT_EQ(minutes(bel_ticks), c.beep_minutes) << c.name << ": BEL to the caller";
        // A tone lasts four ticks, so it is long over when the next minute's beep comes, and each
        // beep shows up as a fresh start of the speaker.
        EXPECT_EQ(minutes(tone_ticks), c.beep_minutes) << c.name << ": the local tone";
        EXPECT_EQ(door::door_info.session_ended, c.ended_at_minute != 0) << c.name;
        EXPECT_EQ(timer_state().keyboard_timed_out, c.ended_at_minute != 0) << c.name;
        if (c.ended_at_minute != 0) {
            EXPECT_EQ(ticks, c.ended_at_minute * TICKS_PER_MINUTE) << c.name;
            EXPECT_EQ(door::door_info.exit_reason, door::EXIT_KEYBOARD_TIMEOUT) << c.name;
        }
        TearDown();
    }
}

TEST_F(TimerTick, AKeyFromEitherSideRestartsTheCount)
{
    const char* sides[] = { "a byte from the caller", "a local key" };
    for (const char* side : sides) {
        SetUp();
        ticks = 0;
        bel_ticks.clear();
        // The fixture empties the serial hooks, so the link from a received byte to the inactivity
        // count has to be made here, or the caller's key would leave the count running.
        drivers::serial_hooks().on_byte_received = drivers::RESTART_INACTIVITY_COUNT;
        drivers::SET_KEYBOARD_TIMEOUT(2, 6);
        // 1681 ticks are 88 whole seconds and 9 ticks, so the key comes with one idle minute and
        // 29 idle seconds counted, well before the warning at tick 2242. Both counts then have
        // something to lose.
        run_ticks(TICKS_PER_MINUTE * 3 / 2);
        if (std::string(side) == "a local key") {
            drivers::queue_local_key('k');
            EXPECT_EQ(drivers::POLL_LOCAL_KEYBOARD(), 1);
        } else {
            test_support::type(*line, "k");
        }
        EXPECT_EQ(timer_state().idle_minutes, 0) << side;
        EXPECT_EQ(timer_state().idle_seconds, 0) << side;
        run_ticks(TICKS_PER_MINUTE * 2);
        // An assertion rather than an expectation, because the first element is read below and
        // must exist. A count that had not restarted would also ring at the wrong tick.
        ASSERT_EQ(bel_ticks.size(), 1u) << side;
        // The second in progress at the key still counts whole: the count restarts at the
        // next counted second, two minutes before the beep.
        int first_second_after_key = (TICKS_PER_MINUTE * 3 / 2 / 19 + 1) * 19;
        // With the key after tick 1681, the next second ends at 89 * 19 = 1691 and already counts
        // as the first idle second. The warning needs 117 more, so it rings at 1691 + 2242 - 19 =
        // 3914, nine ticks before the run ends at 3923.
        EXPECT_EQ(bel_ticks[0], first_second_after_key + TICKS_PER_MINUTE * 2 - 19) << side;
        TearDown();
    }
}

// Four conditions and the two effects they decide. The tone and the BEL are judged separately, so
// a row may give one without the other.
struct BeepCase {
    const char* name;
    bool local_mode;
    bool screen_display;
    bool silenced;
    bool transmitting;
    bool tone;
    bool bel;
};

// The beep is requested directly, with no tick in between, so the flags and the line show what the
// call itself does. Display and speaker settings affect the tone alone; local mode and a
// transmission in progress affect the BEL alone.
TEST_F(TimerTick, TheAlarmSoundsLocallyAndRingsTheCallerAsTheTableSays)
{
    const BeepCase cases[] = {
        { "remote, display on", false, true, false, false, true, true },
        { "display off: no local tone, BEL all the same", false, false, false, false, false, true },
        { "speaker silenced by the sysop", false, true, true, false, false, true },
        { "the driver is sending: no BEL", false, true, false, true, true, false },
        { "local mode: no BEL", true, true, false, false, true, false },
    };
    for (const auto& c : cases) {
        SetUp();
        door::door_info.local_mode = c.local_mode;
        door::door_info.screen_display = c.screen_display;
        drivers::speaker_silenced = c.silenced;
        drivers::serial_state().transmitting = c.transmitting;
        drivers::ALARM_BEEP();
        EXPECT_EQ(timer_state().tone_on, c.tone) << c.name;
        EXPECT_EQ(timer_state().speaker_on, c.tone) << c.name;
        EXPECT_EQ(line->written, c.bel ? "\a" : "") << c.name;
        TearDown();
    }
}

// The idle minute is counted at tick 1121 and the same tick already takes one off the tone,
// leaving 3. Ticks 1122 and 1123 leave it sounding, 1124 turns it off, and the count is back at 4,
// ready for the next beep.
TEST_F(TimerTick, TheToneLastsFourTicksTheOneThatStartedItIncluded)
{
    drivers::SET_KEYBOARD_TIMEOUT(1, 100);
    run_ticks(TICKS_PER_MINUTE);
    ASSERT_EQ(tone_ticks, std::vector<int> { TICKS_PER_MINUTE });
    EXPECT_TRUE(timer_state().tone_on);
    EXPECT_EQ(timer_state().tone_ticks, 3);
    run_ticks(2);
    EXPECT_TRUE(timer_state().tone_on);
    run_ticks(1);
    EXPECT_FALSE(timer_state().tone_on);
    EXPECT_FALSE(timer_state().speaker_on);
    EXPECT_EQ(timer_state().tone_ticks, 4);
}

// The first beep sets up four ticks and one tick brings them to 3. If the second beep restarted
// the tone, the count would be 4 again. The BEL has no such rule and goes out each time.
TEST_F(TimerTick, ASecondBeepWhileTheToneSoundsDoesNotStartItAgain)
{
    drivers::ALARM_BEEP();
    drivers::TIMER_TICK();
    drivers::ALARM_BEEP();
    EXPECT_EQ(timer_state().tone_ticks, 3) << "the running tone keeps its count";
    EXPECT_EQ(line->written, "\a\a") << "the caller hears both";
}

TEST_F(TimerTick, LocalModeChecksNoCarrier)
{
    door::door_info.local_mode = true;
    // With carrier detect off, the door would end at tick 91 if checks were made. 1000 ticks with
    // no reads and the countdown still at its starting 10 show that local mode skips the countdown
    // as well as the read.
    line->carrier_detect = false;
    drivers::SET_KEYBOARD_TIMEOUT(100, 100);
    run_ticks(1000);
    EXPECT_EQ(line->modem_line_reads, 0);
    EXPECT_EQ(timer_state().carrier_failures, 0);
    EXPECT_FALSE(door::door_info.carrier_lost);
    EXPECT_EQ(timer_state().carrier_countdown, 10);
}

// Suspension must freeze the counters, not just hide their effects. The 200 ticks would otherwise
// hold 22 carrier checks and end the door. After resuming, 19 ticks give exactly one second and
// checks at the 10th and 19th, as if the handler had just started.
TEST_F(TimerTick, ASuspendedTimerDoesNothingUntilResumed)
{
    line->carrier_detect = false;
    drivers::SUSPEND_TIMER();
    run_ticks(200);
    EXPECT_EQ(timer_state().tick_count, 0);
    EXPECT_EQ(timer_state().status_seconds, 0);
    EXPECT_EQ(line->modem_line_reads, 0) << "no carrier checks while the sysop's shell runs";
    drivers::RESUME_TIMER();
    run_ticks(19);
    EXPECT_EQ(timer_state().status_seconds, 1);
    EXPECT_EQ(timer_state().carrier_failures, 2);
    EXPECT_FALSE(timer_state().timer_suspended);
}

// Checks the number of ticks the event loop may sleep through. An answer too large would delay a
// minute flag, a warning or a carrier check; one too small would only cost needless wake-ups.
TEST_F(TimerTick, TheLoopMaySleepUntilTheNextTickThatMatters)
{
    auto stream = test_support::install_fake_line(false);
    EXPECT_EQ(drivers::ticks_until_needed(), TICKS_PER_MINUTE) << "a stream: the next minute flag";
    run_ticks(5);
    EXPECT_EQ(drivers::ticks_until_needed(), TICKS_PER_MINUTE - 5);
    line = test_support::install_fake_line(true);
    line->carrier_loss_unreported = false;
    EXPECT_EQ(drivers::ticks_until_needed(), TICKS_PER_MINUTE - 5)
        << "a tty whose kernel reports the hang-up: no carrier check needs waking for";
    line = test_support::install_fake_line(true);
    // Five ticks have run since the start and the carrier countdown begins at 10, so five remain.
    // It ran down during the ticks on the stream as well, where no check was waiting for it.
    EXPECT_EQ(drivers::ticks_until_needed(), 5)
        << "a carrier-detect wire nothing else watches: the next check";
    line = test_support::install_fake_line(false);
    // Idle minutes only count until the next one rings.
    drivers::SET_KEYBOARD_TIMEOUT(2, 5);
    run_ticks(19 * 30);
    // 575 ticks have passed, leaving 546 to the minute flag. With no idle minute counted yet, the
    // next one is below the warning limit of 2 and asks for no wake-up of its own.
    EXPECT_EQ(drivers::ticks_until_needed(), TICKS_PER_MINUTE - 5 - 19 * 30) << "the minute flag";
    // The counters are set by hand so that the next idle minute is the second, and so a warning,
    // and comes before the minute flag.
    timer_state().idle_seconds = 40;
    timer_state().idle_minutes = 1;
    // The current second is 5 ticks old, so 14 complete idle second 41 and 18 more seconds reach
    // 59: 14 + 342 = 356 ticks, sooner than the 546 to the flag.
    EXPECT_EQ(drivers::ticks_until_needed(), 19 - 5 + 19 * 18) << "the idle minute of the first warning";
    line = test_support::install_fake_line(false);
    drivers::ALARM_BEEP();
    drivers::TIMER_TICK();
    drivers::TIMER_TICK();
    EXPECT_TRUE(timer_state().tone_on);
    EXPECT_EQ(drivers::ticks_until_needed(), 19 - 5 + 19 * 18 - 2) << "the end of the tone shows nothing";
    drivers::SUSPEND_TIMER();
    // A bound instead of an exact figure: the loop needs a sleep longer than the warning 354 ticks
    // away, and the precise value for "nothing due" is left open.
    EXPECT_GT(drivers::ticks_until_needed(), 1000);
    drivers::RESUME_TIMER();
    door::door_info.carrier_lost = true;
    // Two ticks of the tone are left from the four. They have to run out first, since this case is
    // about a handler with neither counting nor a tone to attend to.
    drivers::TIMER_TICK();
    drivers::TIMER_TICK();
    EXPECT_GT(drivers::ticks_until_needed(), 1000) << "carrier lost and the tone over: nothing to do";
}

// ---- The loop that sleeps between the ticks it needs ----

// The event loop with the tick handler as an open door has it, on a clock that stands still but
// for the loop's waits: each one jumps the clock to the moment the wait would end, `late_us`
// later still when the test makes the door wake late (a loaded machine, a stopped process).
class IdleLoop : public TimerTick {
protected:
    // The base fixture comes first because this one replaces its line with a stream, so that
    // carrier checks don't cut the sleeps short. The clock must be stopped before `first_tick` is
    // read, or later wake-up ticks would be measured from a moving start.
    void SetUp() override
    {
        TimerTick::SetUp();
        line = test_support::install_fake_line(false);
        time.emplace();
        // The loop calls `one_tick`, not the handler directly, so ticks made up after a sleep are
        // counted and searched for beeps just like those run one at a time.
        platform::event_loop().set_tick_handler([this] { one_tick(); }, drivers::ticks_until_needed);
        first_tick = platform::clock().monotonic_us() / platform::TICK_US;
        platform::event_loop().set_waiter(
            [this](std::vector<pollfd>& descriptors, std::int64_t now_us, std::int64_t wake_at_us) {
                // Records the wake-up the loop asked for, in ticks since set-up. Any lateness is
                // added to the clock afterwards and doesn't show here.
                wake_ticks.push_back(wake_at_us / platform::TICK_US - first_tick);
                if (on_wait)
                    return on_wait(descriptors);
                time->advance(wake_at_us - now_us + late_us);
                // As with `poll`, 0 means that the time ran out with no descriptor ready.
                return 0;
            });
    }
    // The loop outlives the fixture and its callbacks hold `this`, so they are taken out before
    // the clock and the base state go.
    void TearDown() override
    {
        platform::event_loop().set_tick_handler(nullptr);
        platform::event_loop().set_waiter(nullptr);
        time.reset();
        TimerTick::TearDown();
    }
    // Idle passes, as a door with nothing to do makes them, until the session ends.
    void idle(int passes)
    {
        // A pass is one wait, not one tick, and may run a minute's worth of ticks or more. The
        // limit of INT64_MAX leaves the tick handler's needs as the reason to wake.
        for (int pass = 0; pass < passes && !door::door_info.session_ended; ++pass)
            platform::event_loop().run_once(INT64_MAX);
    }

    // Optional so that set-up and tear-down decide when the clock stands still, and a test can let
    // go of it halfway.
    std::optional<test_support::StoppedTime> time;
    std::int64_t first_tick = 0;
    std::int64_t late_us = 0;
    std::vector<std::int64_t> wake_ticks;
    // In place of the jump to the wait's end: what happens instead while the door waits.
    std::function<int(std::vector<pollfd>&)> on_wait;
};

TEST_F(IdleLoop, AnIdleDoorWakesOnlyForTheMinuteFlagTheWarningsAndTheTimeOut)
{
    drivers::SET_KEYBOARD_TIMEOUT(2, 5);
    // The status clock's minute runs 20 seconds ahead of the caller's idle minute.
    timer_state().status_seconds = 20;
    // 100 passes are just an upper bound; the time-out ends the session after nine.
    idle(100);
    ASSERT_TRUE(door::door_info.session_ended);
    EXPECT_TRUE(timer_state().keyboard_timed_out);
    EXPECT_EQ(ticks, 5 * TICKS_PER_MINUTE) << "timed out at the fifth counted idle minute";
    EXPECT_EQ(minutes(bel_ticks), (std::vector<int> { 2, 3, 4, 5 })) << "each bell at its counted second";
    // The status minute has 39 seconds left, 741 ticks. The expected wake-ups are therefore 741,
    // 1862, 2242, 2983, 3363, 4104, 4484, 5225 and 5605. Tick 1121, the first idle minute, is
    // absent because it neither warns nor sets the flag.
    const int flag = (59 - 20) * 19;
    // The minute flags, and the idle minutes from the one before the first warning on; the
    // first idle minute only counts.
    const std::vector<std::int64_t> expected { flag, flag + TICKS_PER_MINUTE, 2 * TICKS_PER_MINUTE,
        flag + 2 * TICKS_PER_MINUTE, 3 * TICKS_PER_MINUTE, flag + 3 * TICKS_PER_MINUTE, 4 * TICKS_PER_MINUTE,
        flag + 4 * TICKS_PER_MINUTE, 5 * TICKS_PER_MINUTE };
    EXPECT_EQ(wake_ticks, expected);
    EXPECT_LE(wake_ticks.size(), 2U * 5) << "at most two wake-ups a counted minute";
}

// Runs the door through sleeps, then the same number of ticks singly, and compares the counters.
// Ticks skipped or run twice after a long or late sleep would leave them different.
TEST_F(IdleLoop, TheCountsStayExactAfterSleepsOfAMinuteAndMore)
{
    struct Sleep {
        const char* name;
        std::int64_t late_us;
    };
    const Sleep sleeps[] = {
        { "on time: a counted minute a sleep", 0 },
        { "three minutes late: a stopped process", 3 * TICKS_PER_MINUTE * platform::TICK_US + 12'345 },
    };
    for (const auto& sleep : sleeps) {
        SCOPED_TRACE(sleep.name);
        SetUp();
        // A carrier-detect wire nothing else watches, failing one check in 150.
        line = test_support::install_fake_line(true);
        line->carrier = [](int check) { return check % 150 != 0; };
        drivers::SET_KEYBOARD_TIMEOUT(100, 100);
        late_us = sleep.late_us;
        // Carrier checks keep the on-time sleeps to ten ticks or fewer, so many passes are needed.
        // The 1500th check, at tick 13501, is the tenth failure and ends that run before 3000. In
        // the late row each pass moves the clock by more than three counted minutes, so four
        // suffice.
        idle(sleep.late_us == 0 ? 3000 : 4);
        // A copy, because the second set-up resets the live state. The tick count is saved for the
        // same reason.
        const drivers::TimerState slept = timer_state();
        const int slept_ticks = ticks;
        EXPECT_GT(slept_ticks, 3 * TICKS_PER_MINUTE);
        EXPECT_GT(slept.carrier_failures, 0);
        TearDown();

        // The same number of ticks, one by one.
        TimerTick::SetUp();
        line = test_support::install_fake_line(true);
        line->carrier = [](int check) { return check % 150 != 0; };
        drivers::SET_KEYBOARD_TIMEOUT(100, 100);
        run_ticks(slept_ticks);
        const auto& ticked = timer_state();
        EXPECT_EQ(slept.tick_count, ticked.tick_count);
        EXPECT_EQ(slept.carrier_countdown, ticked.carrier_countdown);
        EXPECT_EQ(slept.carrier_failures, ticked.carrier_failures);
        EXPECT_EQ(slept.status_seconds, ticked.status_seconds);
        EXPECT_EQ(slept.idle_seconds, ticked.idle_seconds);
        EXPECT_EQ(slept.idle_minutes, ticked.idle_minutes);
        EXPECT_EQ(slept.minute_flag, ticked.minute_flag);
        TimerTick::TearDown();
    }
}

// The status minute and the idle minute start together here, so one wake-up every 1121 ticks
// serves both, and four passes make exactly four waits.
TEST_F(IdleLoop, AMinuteLongSleepOnAStreamIsOneWait)
{
    drivers::SET_KEYBOARD_TIMEOUT(100, 100);
    idle(4);
    EXPECT_EQ(wake_ticks,
        (std::vector<std::int64_t> {
            TICKS_PER_MINUTE, 2 * TICKS_PER_MINUTE, 3 * TICKS_PER_MINUTE, 4 * TICKS_PER_MINUTE }));
    EXPECT_EQ(timer_state().idle_minutes, 4);
    EXPECT_EQ(timer_state().status_seconds, 0);
}

TEST_F(IdleLoop, AByteThatWakesTheLoopRestartsTheCountAfterTheTicksItSleptThrough)
{
    int pipe_ends[2];
    // The pipe just supplies a real descriptor to watch. Nothing is written to it; the waiter
    // below reports it ready by hand.
    ASSERT_EQ(pipe(pipe_ends), 0);
    auto watch = platform::event_loop().watch(
        pipe_ends[0], POLLIN, [](short) { drivers::RESTART_INACTIVITY_COUNT(); });
    drivers::SET_KEYBOARD_TIMEOUT(2, 5);
    // The caller's byte comes 600 ticks into a sleep that would have lasted a counted minute.
    on_wait = [&](std::vector<pollfd>& descriptors) {
        // This callback replaces the usual jump of the clock, so it has to move the time itself,
        // or no ticks would be due on waking.
        time->advance(600 * platform::TICK_US);
        for (auto& descriptor : descriptors)
            if (descriptor.fd == pipe_ends[0])
                descriptor.revents = POLLIN;
        return 1;
    };
    platform::event_loop().run_once(INT64_MAX);
    platform::event_loop().unwatch(watch);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    EXPECT_EQ(ticks, 600) << "the ticks slept through ran";
    EXPECT_EQ(timer_state().status_seconds, 600 / 19);
    // The order inside the loop matters: the 600 ticks are 31 counted seconds, and if the byte
    // were handled before they ran, the idle count would stand at 31 instead of 0.
    EXPECT_EQ(timer_state().idle_seconds, 0) << "the byte came after them";
}

struct SignalCase {
    int number;
    bool carrier_lost;
};

TEST_F(TimerTick, BreakSignalsEndTheSessionAndAHangUpIsCarrierLoss)
{
    const SignalCase cases[]
        = { { SIGINT, false }, { SIGTERM, false }, { SIGQUIT, false }, { SIGHUP, true } };
    // The handlers must be in place before the first `raise`, since the default action of these
    // signals is to end the process, and the test run with it.
    platform::install_signal_handlers();
    for (const auto& c : cases) {
        SetUp();
        std::raise(c.number);
        // The signal alone doesn't end the session in this test's flow: `raise` returns after the
        // handler has run, and this call then turns what was noted into the door's state.
        drivers::HANDLE_SIGNALS();
        EXPECT_TRUE(door::door_info.session_ended) << c.number;
        EXPECT_EQ(door::door_info.carrier_lost, c.carrier_lost) << c.number;
        // Interrupt, terminate and quit leave as a normal exit, while a hang-up uses the same exit
        // reason as ten failed carrier checks and also marks the line's peer as gone.
        EXPECT_EQ(door::door_info.exit_reason, c.carrier_lost ? door::EXIT_CARRIER_LOST : door::EXIT_NORMAL)
            << c.number;
        EXPECT_EQ(line->peer_gone, c.carrier_lost) << c.number;
        TearDown();
    }
}

} // namespace
