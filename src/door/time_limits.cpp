// Time limits and waits.
#include "door/time_limits.h"

#include "door/door_info.h"
#include "door/text_output.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/pc_colours.h"

#include <cstdio>

namespace door {

namespace {

constexpr std::int16_t MINUTES_PER_DAY = 1440;

int two_digit_number(std::string_view text, std::size_t at)
{
    // The decimal number in two characters, as the standard conversion reads it: a leading
    // blank is skipped and reading stops at the first character that is not a digit.
    int value = 0;
    std::size_t end = at + 2 < text.size() ? at + 2 : text.size();
    std::size_t i = at;
    while (i < end && text[i] == ' ')
        ++i;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

std::int16_t wrap_span(int minutes)
{
    if (minutes < 0)
        minutes += MINUTES_PER_DAY;
    return static_cast<std::int16_t>(minutes);
}

} // namespace

std::string NOW_TEXT()
{
    std::tm now = platform::clock().local_time();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour % 100, now.tm_min % 100, now.tm_sec % 100);
    return text;
}

std::string TODAY_TEXT()
{
    std::tm now = platform::clock().local_time();
    int year = now.tm_year + 1900;
    int short_year = year >= 2000 ? year - 2000 : year - 1900;
    char text[32];
    std::snprintf(
        text, sizeof text, "%02d/%02d/%02d", (now.tm_mon + 1) % 100, now.tm_mday % 100, short_year % 100);
    return text;
}

std::int16_t CLOCK_MINUTES(std::string_view text)
{
    return static_cast<std::int16_t>(two_digit_number(text, 0) * 60 + two_digit_number(text, 3));
}

std::int16_t MINUTES_ELAPSED()
{
    door_info.clock_text = NOW_TEXT();
    return wrap_span(CLOCK_MINUTES(door_info.clock_text.view()) - CLOCK_MINUTES(door_info.open_time.view()));
}

std::int16_t MINUTES_LEFT()
{
    return static_cast<std::int16_t>(door_info.minutes_granted - MINUTES_ELAPSED());
}

std::int16_t MINUTES_BEFORE_EVENT()
{
    return wrap_span(CLOCK_MINUTES(door_info.event_time.view()) - CLOCK_MINUTES(door_info.clock_text.view()));
}

void CHECK_TIME_LEFT()
{
    std::int16_t left = MINUTES_LEFT();
    // Only the image is brought up to date here; the file itself is written at close.
    auto& image = door_info.drop_image;
    if (drop_kind_traits(door_info.drop_kind).carries_minutes_left && !door_info.pcboard_older_layout
        && image.size() >= PCBOARD_MINUTES_LEFT_OFFSET + 2) {
        auto word = static_cast<std::uint16_t>(left);
        image[PCBOARD_MINUTES_LEFT_OFFSET] = static_cast<std::uint8_t>(word & 0xFF);
        image[PCBOARD_MINUTES_LEFT_OFFSET + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    if (left < 0) {
        door_info.session_ended = true;
        door_info.exit_reason = EXIT_TIME_EXPIRED;
    }
}

std::int64_t us_until_time_runs_out()
{
    constexpr std::int64_t MINUTE_US = 60'000'000;
    // The minutes elapsed wrap at a day, as MINUTES_ELAPSED counts them; clock_text is left
    // for the key poll to bring up to date.
    const std::string now = NOW_TEXT();
    const int elapsed = wrap_span(CLOCK_MINUTES(now) - CLOCK_MINUTES(door_info.open_time.view()));
    const int first_minute_over = door_info.minutes_granted + 1;
    if (first_minute_over >= MINUTES_PER_DAY)
        return INT64_MAX;
    const int minutes_to_go = first_minute_over - elapsed;
    if (minutes_to_go <= 0)
        return 0;
    return platform::clock().us_until_next_wall_minute() + (minutes_to_go - 1) * MINUTE_US;
}

void WAIT_SECONDS(int seconds)
{
    auto& loop = platform::event_loop();
    std::int64_t deadline = platform::clock().monotonic_us() + static_cast<std::int64_t>(seconds) * 1'000'000;
    // A session that has ended (the caller hung up, the sysop ended the door) stops waiting at
    // once: a BBS kills a door seconds after a hang-up, and the records must be saved first.
    loop.service_until(deadline, [] { return door_info.session_ended; });
}

void WAIT_SECONDS_WHATEVER_HAPPENS(int seconds)
{
    std::int64_t deadline = platform::clock().monotonic_us() + static_cast<std::int64_t>(seconds) * 1'000'000;
    platform::event_loop().service_until(deadline);
}

void APPLY_EVENT_CUT()
{
    if (!door_info.event_active || door_info.event_slides
        || !drop_kind_traits(door_info.drop_kind).carries_minutes_left || door_info.pcboard_older_layout)
        return;
    int excess = door_info.minutes_granted - MINUTES_BEFORE_EVENT();
    if (excess <= 0)
        return;
    door_info.minutes_granted = static_cast<std::int16_t>(door_info.minutes_granted - excess);
    SEND_NEWLINE();
    SET_COLOUR(platform::COLOUR_LIGHT_RED);
    SEND_TEXT("Warning, Time adjusted due to upcoming event!");
}

void APPLY_OLDER_LAYOUT_GRANT()
{
    if (!door_info.pcboard_older_layout)
        return;
    door_info.clock_text = NOW_TEXT();
    std::int16_t since_logon
        = wrap_span(CLOCK_MINUTES(door_info.clock_text.view()) - CLOCK_MINUTES(door_info.logon_time.view()));
    door_info.minutes_granted = static_cast<std::int16_t>(door_info.time_allowed - since_logon);
}

} // namespace door
