// The tick handler driven tick by tick: carrier checks and their never-reset count, counted
// seconds and minutes, caller inactivity with its beeps and time-out, the tone, the suspended
// timer, the Ctrl-Break and hang-up signals.
#include "door/door_info.h"
#include "drivers/fake_line_device.h"
#include "drivers/local_console.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/signals.h"
#include "support/door_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using drivers::timer_state;

constexpr int TICKS_PER_MINUTE = 19 * 59;

class TimerTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::reset_door_state();
        drivers::serial_hooks() = {};
        line = test_support::install_fake_line();
        door::door_info.screen_display = true;
        saved_silenced = drivers::speaker_silenced;
        drivers::speaker_silenced = false;
    }
    void TearDown() override
    {
        drivers::install_line_device_for_test(nullptr);
        drivers::serial_hooks() = {};
        drivers::speaker_silenced = saved_silenced;
    }

    // Runs ticks until the count or the end of the session, noting the ticks at which a BEL
    // reached the caller and a tone started.
    void run_ticks(int count)
    {
        for (int i = 0; i < count && !door::door_info.session_ended; ++i) {
            std::size_t bells_before = line->written.size();
            bool speaker_before = timer_state().speaker_on;
            drivers::TIMER_TICK();
            ++ticks;
            if (line->written.size() > bells_before)
                bel_ticks.push_back(ticks);
            if (timer_state().speaker_on && !speaker_before)
                tone_ticks.push_back(ticks);
        }
    }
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

TEST_F(TimerTick, TheCarrierIsReadEveryNineTicksAndTheTenthFailureEndsTheDoor)
{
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
    door::door_info.session_ended = false;
    run_ticks(50);
    EXPECT_EQ(timer_state().tick_count, ticks_then);
    EXPECT_EQ(read_at.size(), 10u);
}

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
    run_ticks(TICKS_PER_MINUTE - 19 - 1);
    EXPECT_FALSE(timer_state().minute_flag);
    run_ticks(1);
    EXPECT_TRUE(timer_state().minute_flag);
    EXPECT_EQ(timer_state().status_seconds, 0);
    EXPECT_EQ(timer_state().idle_minutes, 1);
}

struct IdleCase {
    const char* name;
    std::uint8_t warning_minutes;
    std::uint8_t timeout_minutes;
    std::vector<int> beep_minutes;
    int ended_at_minute; // 0: never within the run
};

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
        run_ticks(10 * TICKS_PER_MINUTE);
        EXPECT_EQ(minutes(bel_ticks), c.beep_minutes) << c.name << ": BEL to the caller";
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
        drivers::serial_hooks().on_byte_received = drivers::RESTART_INACTIVITY_COUNT;
        drivers::SET_KEYBOARD_TIMEOUT(2, 6);
        run_ticks(TICKS_PER_MINUTE * 3 / 2);
        if (std::string(side) == "a local key") {
            drivers::queue_local_key_for_test('k');
            EXPECT_EQ(drivers::POLL_LOCAL_KEYBOARD(), 1);
        } else {
            std::uint8_t byte = 'k';
            drivers::receive_bytes_for_test(&byte, 1);
        }
        EXPECT_EQ(timer_state().idle_minutes, 0) << side;
        EXPECT_EQ(timer_state().idle_seconds, 0) << side;
        run_ticks(TICKS_PER_MINUTE * 2);
        ASSERT_EQ(bel_ticks.size(), 1u) << side;
        // The second in progress at the key still counts whole: the count restarts at the
        // next counted second, two minutes before the beep.
        int first_second_after_key = (TICKS_PER_MINUTE * 3 / 2 / 19 + 1) * 19;
        EXPECT_EQ(bel_ticks[0], first_second_after_key + TICKS_PER_MINUTE * 2 - 19) << side;
        TearDown();
    }
}

struct BeepCase {
    const char* name;
    bool local_mode;
    bool screen_display;
    bool silenced;
    bool transmitting;
    bool tone;
    bool bel;
};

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
    line->carrier_detect = false;
    drivers::SET_KEYBOARD_TIMEOUT(100, 100);
    run_ticks(1000);
    EXPECT_EQ(line->modem_line_reads, 0);
    EXPECT_EQ(timer_state().carrier_failures, 0);
    EXPECT_FALSE(door::door_info.carrier_lost);
    EXPECT_EQ(timer_state().carrier_countdown, 10);
}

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

TEST_F(TimerTick, TheLoopMaySleepUntilTheNextTickThatMatters)
{
    auto stream = test_support::install_fake_line(false);
    EXPECT_EQ(drivers::ticks_until_needed(), 19) << "a stream: the next counted second";
    run_ticks(5);
    EXPECT_EQ(drivers::ticks_until_needed(), 14);
    line = test_support::install_fake_line(true);
    EXPECT_EQ(drivers::ticks_until_needed(), 5) << "a carrier-detect wire: the next check";
    drivers::ALARM_BEEP();
    drivers::TIMER_TICK();
    drivers::TIMER_TICK();
    EXPECT_EQ(drivers::ticks_until_needed(), 2) << "the end of the tone";
    drivers::SUSPEND_TIMER();
    EXPECT_GT(drivers::ticks_until_needed(), 1000);
    drivers::RESUME_TIMER();
    door::door_info.carrier_lost = true;
    drivers::TIMER_TICK();
    drivers::TIMER_TICK();
    EXPECT_GT(drivers::ticks_until_needed(), 1000) << "carrier lost and the tone over: nothing to do";
}

struct SignalCase {
    int number;
    bool carrier_lost;
};

TEST_F(TimerTick, BreakSignalsEndTheSessionAndAHangUpIsCarrierLoss)
{
    const SignalCase cases[]
        = { { SIGINT, false }, { SIGTERM, false }, { SIGQUIT, false }, { SIGHUP, true } };
    platform::install_signal_handlers();
    for (const auto& c : cases) {
        SetUp();
        std::raise(c.number);
        drivers::HANDLE_SIGNALS();
        EXPECT_TRUE(door::door_info.session_ended) << c.number;
        EXPECT_EQ(door::door_info.carrier_lost, c.carrier_lost) << c.number;
        EXPECT_EQ(door::door_info.exit_reason, c.carrier_lost ? door::EXIT_CARRIER_LOST : door::EXIT_NORMAL)
            << c.number;
        EXPECT_EQ(line->peer_gone, c.carrier_lost) << c.number;
        TearDown();
    }
}

} // namespace
