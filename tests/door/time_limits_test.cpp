// The caller's time: the clock texts, spans of clock minutes with the wrap at midnight, the
// check made on every key poll (and the PCBOARD.SYS word it keeps current), the event cut and
// the older layout's grant at door open, and the waits.
#include "door/door_info.h"
#include "door/time_limits.h"
#include "drivers/local_screen.h"
#include "pcboard_sys_image.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using door::door_info;
using pcboard_sys_image::word_at;

// Every test starts from the record of program start and a clock that a test sets.
class TimeTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_door_state(); }
    void TearDown() override { platform::clock().configure(nullptr, nullptr); }

    // Moves the wall clock to a moment (YYYY-MM-DDTHH:MM:SS) at real speed.
    static void clock_at(const char* moment) { ASSERT_EQ(platform::clock().configure("1", moment), ""); }

    // A session opened at `open_time` (HH:MM:SS) with `granted` minutes.
    static void opened(const char* open_time, std::int16_t granted)
    {
        door_info.open_time = open_time;
        door_info.clock_text = open_time;
        door_info.minutes_granted = granted;
    }

    // A newer-layout PCBOARD.SYS image in memory, as the reader leaves it.
    static void newer_layout_image()
    {
        std::string image = pcboard_sys_image::NewerLayout {}.bytes();
        door_info.drop_kind = door::DK_PCBOARD_SYS;
        door_info.pcboard_older_layout = false;
        door_info.drop_image.assign(image.begin(), image.end());
        door_info.drop_image_length = static_cast<std::uint16_t>(image.size());
    }

    static std::int16_t image_minutes_left()
    {
        std::string image(door_info.drop_image.begin(), door_info.drop_image.end());
        return word_at(image, pcboard_sys_image::MINUTES_LEFT_OFFSET);
    }
};

using TimeTexts = TimeTest;

TEST_F(TimeTexts, NowAndTodayAreTwoDigitFields)
{
    struct Case {
        const char* moment;
        const char* now;
        const char* today;
    };
    const Case cases[] = {
        { "2026-12-22T23:50:07", "23:50:07", "12/22/26" },
        { "2000-01-01T00:00:00", "00:00:00", "01/01/00" },
        { "1999-07-04T09:05:03", "09:05:03", "07/04/99" },
        { "1970-01-02T12:00:59", "12:00:59", "01/02/70" },
        { "2009-10-31T18:30:45", "18:30:45", "10/31/09" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        clock_at(c.moment);
        EXPECT_EQ(door::NOW_TEXT(), c.now);
        EXPECT_EQ(door::TODAY_TEXT(), c.today);
    }
}

TEST_F(TimeTexts, ClockMinutesReadHoursAndMinutesOfEitherForm)
{
    struct Case {
        const char* text;
        std::int16_t minutes;
    };
    const Case cases[] = {
        { "00:00", 0 },
        { "23:59", 1439 },
        { "21:45", 1305 },
        { "10:00:59", 600 },
        { "23:59:59", 1439 },
        { "00:01:00", 1 },
        // The two fields are read as numbers: a leading blank is passed over, reading stops at
        // the first other character, and an empty field is 0.
        { " 9:05", 545 },
        { "7:30", 420 },
        { "", 0 },
        { "12", 720 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(door::CLOCK_MINUTES(c.text), c.minutes) << '"' << c.text << '"';
}

using TimeSpans = TimeTest;

TEST_F(TimeSpans, ElapsedAndLeftCountClockMinutesAndWrapAtMidnightOnce)
{
    struct Case {
        const char* open_time;
        std::int16_t granted;
        const char* now;
        std::int16_t elapsed;
        std::int16_t left;
    };
    const Case cases[] = {
        { "23:50:00", 30, "2026-12-23T00:10:00", 20, 10 },
        { "23:50:30", 30, "2026-12-23T00:19:59", 29, 1 },
        // Clock-minute boundaries count, not sixty seconds.
        { "10:00:59", 5, "2026-12-22T10:01:00", 1, 4 },
        { "10:00:00", 5, "2026-12-22T10:00:59", 0, 5 },
        { "10:00:30", 5, "2026-12-22T10:05:59", 5, 0 },
        { "10:00:30", 5, "2026-12-22T10:06:00", 6, -1 },
        // A clock set back shows as nearly a day.
        { "10:00:00", 60, "2026-12-22T09:59:00", 1439, -1379 },
        { "00:00:00", 1500, "2026-12-22T23:59:59", 1439, 61 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.open_time) + " to " + c.now);
        opened(c.open_time, c.granted);
        clock_at(c.now);
        EXPECT_EQ(door::MINUTES_ELAPSED(), c.elapsed);
        EXPECT_EQ(door_info.clock_text.view(), std::string_view(c.now).substr(11)) << "refreshed";
        EXPECT_EQ(door::MINUTES_LEFT(), c.left);
    }
}

TEST_F(TimeSpans, MinutesBeforeEventUseTheClockAsLastRefreshed)
{
    struct Case {
        const char* clock_text;
        const char* event_time;
        std::int16_t before;
    };
    const Case cases[] = {
        { "21:45:00", "22:00", 15 },
        { "21:45:59", "22:00", 15 },
        { "21:45:00", "02:00", 255 }, // tomorrow
        { "21:45:00", "21:45", 0 },
        { "21:46:00", "21:45", 1439 },
    };
    // The wall clock says something else altogether: only clock_text counts.
    clock_at("2026-12-22T08:00:00");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clock_text) + " to " + c.event_time);
        door_info.clock_text = c.clock_text;
        door_info.event_time = c.event_time;
        EXPECT_EQ(door::MINUTES_BEFORE_EVENT(), c.before);
        EXPECT_EQ(door_info.clock_text.view(), c.clock_text);
    }
}

using TimeCheck = TimeTest;

TEST_F(TimeCheck, EndsTheSessionAtTheFirstPollAfterTheGrantedMinutes)
{
    struct Poll {
        const char* now;
        std::int16_t left_in_image;
        bool ended;
    };
    // Five minutes granted from 10:00:30: the fifth clock minute still has 0 left.
    const Poll polls[] = {
        { "2026-12-22T10:00:30", 5, false },
        { "2026-12-22T10:04:59", 1, false },
        { "2026-12-22T10:05:00", 0, false },
        { "2026-12-22T10:05:59", 0, false },
        { "2026-12-22T10:06:00", -1, true },
    };
    newer_layout_image();
    opened("10:00:30", 5);
    for (const Poll& poll : polls) {
        SCOPED_TRACE(poll.now);
        clock_at(poll.now);
        door::CHECK_TIME_LEFT();
        EXPECT_EQ(image_minutes_left(), poll.left_in_image);
        EXPECT_EQ(door_info.session_ended, poll.ended);
        EXPECT_EQ(door_info.exit_reason, poll.ended ? door::EXIT_TIME_EXPIRED : door::EXIT_NORMAL);
    }
    // Every later poll sets the two fields again, whatever was set meanwhile.
    door_info.exit_reason = door::EXIT_SYSOP;
    clock_at("2026-12-22T10:07:00");
    door::CHECK_TIME_LEFT();
    EXPECT_TRUE(door_info.session_ended);
    EXPECT_EQ(door_info.exit_reason, door::EXIT_TIME_EXPIRED);
    EXPECT_EQ(image_minutes_left(), -2);
}

TEST_F(TimeCheck, OnARunningClockTheImageHoldsTheMinutesLeftOfTheLastPoll)
{
    clock_at("2026-12-22T23:57:30");
    test_support::StoppedTime time;
    newer_layout_image();
    opened("23:57:30", 5);
    std::vector<std::int16_t> seen;
    // Polls ten clock seconds apart, six to a clock minute, so none is skipped.
    constexpr std::int64_t POLL_EVERY_US = 10'000'000;
    constexpr std::int64_t GIVE_UP_US = 20LL * 60 * 1'000'000;
    const std::int64_t start_us = platform::clock().monotonic_us();
    while (!door_info.session_ended && platform::clock().monotonic_us() - start_us < GIVE_UP_US) {
        door::CHECK_TIME_LEFT();
        int elapsed = door::CLOCK_MINUTES(door_info.clock_text.view()) - door::CLOCK_MINUTES("23:57");
        auto left = static_cast<std::int16_t>(5 - (elapsed < 0 ? elapsed + 1440 : elapsed));
        // The image is as of this poll, not of some poll before.
        ASSERT_EQ(image_minutes_left(), left) << door_info.clock_text.view();
        if (seen.empty() || seen.back() != left)
            seen.push_back(left);
        time.advance(POLL_EVERY_US);
    }
    ASSERT_TRUE(door_info.session_ended);
    EXPECT_EQ(door_info.exit_reason, door::EXIT_TIME_EXPIRED);
    EXPECT_EQ(seen, (std::vector<std::int16_t> { 5, 4, 3, 2, 1, 0, -1 }))
        << "one value per clock minute, past midnight";
    EXPECT_EQ(door_info.clock_text.view().substr(0, 5), "00:03");
}

TEST_F(TimeCheck, OnlyTheNewerPcboardLayoutIsKeptCurrent)
{
    clock_at("2026-12-22T10:20:00");
    struct Case {
        const char* what;
        door::DROP_KIND kind;
        bool older_layout;
        std::size_t image_bytes;
        bool kept_current;
    };
    const Case cases[] = {
        { "newer layout", door::DK_PCBOARD_SYS, false, 129, true },
        { "older layout", door::DK_PCBOARD_SYS, true, 128, false },
        { "DOOR.SYS", door::DK_DOOR_SYS, false, 129, false },
        { "newer layout cut short before its minutes-left word", door::DK_PCBOARD_SYS, false, 110, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::reset_door_state();
        door_info.drop_kind = c.kind;
        door_info.pcboard_older_layout = c.older_layout;
        door_info.drop_image.assign(c.image_bytes, 0x55);
        opened("10:00:00", 30);
        door::CHECK_TIME_LEFT();
        std::vector<std::uint8_t> expected(c.image_bytes, 0x55);
        if (c.kept_current) {
            expected[109] = 10;
            expected[110] = 0;
        }
        EXPECT_EQ(door_info.drop_image, expected);
        EXPECT_FALSE(door_info.session_ended);
    }
}

TEST_F(TimeCheck, ShowsNothing)
{
    clock_at("2026-12-22T11:00:00");
    newer_layout_image();
    door_info.screen_display = true;
    opened("10:00:00", 30);
    door::CHECK_TIME_LEFT();
    EXPECT_TRUE(door_info.session_ended);
    EXPECT_EQ(test_support::sent_to_caller(), "");
    EXPECT_EQ(drivers::local_screen().frame(), platform::Frame {});
}

// The event cut at door open: clock_text and open_time hold the opening moment.
using TimeEventCut = TimeTest;

struct EventCutCase {
    const char* what;
    door::DROP_KIND kind;
    bool older_layout;
    bool active;
    bool slides;
    const char* open_time;
    const char* event_time;
    std::int16_t granted;
    std::int16_t granted_after;
};

TEST_F(TimeEventCut, CutsTheGrantToTheMinutesBeforeAFixedPcboardEvent)
{
    const EventCutCase cases[] = {
        { "event in 15 minutes", door::DK_PCBOARD_SYS, false, true, false, "21:45:00", "22:00", 60, 15 },
        { "late in the opening minute", door::DK_PCBOARD_SYS, false, true, false, "21:45:59", "22:00", 60,
            15 },
        { "the event slides", door::DK_PCBOARD_SYS, false, true, true, "21:45:00", "22:00", 60, 60 },
        { "no event", door::DK_PCBOARD_SYS, false, false, false, "21:45:00", "22:00", 60, 60 },
        { "grant ends before the event", door::DK_PCBOARD_SYS, false, true, false, "21:45:00", "22:00", 14,
            14 },
        { "grant ends with the event", door::DK_PCBOARD_SYS, false, true, false, "21:45:00", "22:00", 15,
            15 },
        { "tomorrow's event, 255 granted", door::DK_PCBOARD_SYS, false, true, false, "21:45:00", "02:00", 255,
            255 },
        { "tomorrow's event, 256 granted", door::DK_PCBOARD_SYS, false, true, false, "21:45:00", "02:00", 256,
            255 },
        { "event at the opening minute", door::DK_PCBOARD_SYS, false, true, false, "21:45:30", "21:45", 60,
            0 },
        { "older layout", door::DK_PCBOARD_SYS, true, true, false, "21:45:00", "22:00", 60, 60 },
        { "another kind", door::DK_DOOR_SYS, false, true, false, "21:45:00", "22:00", 60, 60 },
    };
    for (bool colour : { true, false }) {
        for (const EventCutCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (colour ? ", colour" : ", plain"));
            test_support::reset_door_state();
            door_info.colour = colour;
            door_info.drop_kind = c.kind;
            door_info.pcboard_older_layout = c.older_layout;
            door_info.event_active = c.active;
            door_info.event_slides = c.slides;
            door_info.event_time = c.event_time;
            opened(c.open_time, c.granted);
            door::APPLY_EVENT_CUT();
            EXPECT_EQ(door_info.minutes_granted, c.granted_after);
            std::string warning = c.granted_after == c.granted ? ""
                                                               : std::string("\r\n")
                    + (colour ? "\x1b[1;31m" : "") + "Warning, Time adjusted due to upcoming event!";
            EXPECT_EQ(test_support::sent_to_caller(), warning);
        }
    }
}

TEST_F(TimeEventCut, AnEventAtTheOpeningMinuteEndsTheSessionInTheNextMinute)
{
    newer_layout_image();
    door_info.event_active = true;
    door_info.event_time = "21:45";
    opened("21:45:10", 60);
    door::APPLY_EVENT_CUT();
    ASSERT_EQ(door_info.minutes_granted, 0);
    clock_at("2026-12-22T21:45:59");
    door::CHECK_TIME_LEFT();
    EXPECT_FALSE(door_info.session_ended);
    EXPECT_EQ(image_minutes_left(), 0);
    clock_at("2026-12-22T21:46:00");
    door::CHECK_TIME_LEFT();
    EXPECT_TRUE(door_info.session_ended);
    EXPECT_EQ(door_info.exit_reason, door::EXIT_TIME_EXPIRED);
}

using TimeOlderLayoutGrant = TimeTest;

TEST_F(TimeOlderLayoutGrant, GrantsTheTimeAllowedLessTheMinutesSinceLogon)
{
    struct Case {
        const char* now;
        const char* logon_time;
        std::int16_t time_allowed;
        bool older_layout;
        std::int16_t granted;
    };
    const Case cases[] = {
        { "2026-12-22T21:45:30", "21:35", 60, true, 50 },
        { "2026-12-23T00:05:00", "23:55", 60, true, 50 },
        { "2026-12-22T21:35:59", "21:35", 60, true, 60 },
        { "2026-12-22T23:00:00", "21:35", 60, true, -25 },
        // Every other drop file keeps the grant it gave.
        { "2026-12-22T21:45:30", "21:35", 60, false, 90 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logon_time) + " to " + c.now);
        test_support::reset_door_state();
        door_info.pcboard_older_layout = c.older_layout;
        door_info.logon_time = c.logon_time;
        door_info.time_allowed = c.time_allowed;
        door_info.minutes_granted = 90;
        door_info.clock_text = "00:00:00";
        clock_at(c.now);
        door::APPLY_OLDER_LAYOUT_GRANT();
        EXPECT_EQ(door_info.minutes_granted, c.granted);
        if (c.older_layout) {
            EXPECT_EQ(door_info.clock_text.view(), std::string_view(c.now).substr(11)) << "refreshed";
        }
    }
}

// The waits run the event loop on the program's clock, here one that stands still but for the
// loop's waits: each wait moves it to the moment the wait would end, so the time a wait takes
// is exact. A tick handler stands in for whatever (a hang-up, the sysop's key) ends the session
// while the door waits.
class TimeWaits : public TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        ASSERT_EQ(platform::clock().configure("1", "2026-12-22T21:45:00"), "");
        clock.emplace();
    }
    void TearDown() override
    {
        platform::event_loop().set_tick_handler(nullptr);
        clock.reset();
        TimeTest::TearDown();
    }
    // Ends the session at the given tick of the wait.
    static void end_session_at_tick(int tick)
    {
        platform::event_loop().set_tick_handler([tick, count = 0]() mutable {
            if (++count == tick)
                door_info.session_ended = true;
        });
    }
    static std::int64_t clock_us_taken(const std::function<void()>& wait)
    {
        return test_support::ClockMovedByWaits::us_taken(wait);
    }

    std::optional<test_support::ClockMovedByWaits> clock;
};

TEST_F(TimeWaits, WaitTheWholeSecondsOnTheClock)
{
    EXPECT_EQ(clock_us_taken([] { door::WAIT_SECONDS(3); }), 3'000'000);
    EXPECT_EQ(door::NOW_TEXT(), "21:45:03") << "the wall clock moved with it";
}

TEST_F(TimeWaits, AnEndedSessionStopsTheWaitButNotTheHangUpsWait)
{
    end_session_at_tick(3);
    const std::int64_t stopped_us = clock_us_taken([] { door::WAIT_SECONDS(60); });
    EXPECT_TRUE(door_info.session_ended);
    EXPECT_LE(stopped_us, 3 * platform::TICK_US) << "the records are saved before the BBS kills the door";
    EXPECT_GT(stopped_us, 2 * platform::TICK_US) << "not before the tick that ended it";

    // Already ended: no wait at all.
    EXPECT_EQ(clock_us_taken([] { door::WAIT_SECONDS(60); }), 0);

    // The modem's hang-up keeps its timing whatever happens.
    EXPECT_EQ(clock_us_taken([] { door::WAIT_SECONDS_WHATEVER_HAPPENS(2); }), 2'000'000);
}

} // namespace
