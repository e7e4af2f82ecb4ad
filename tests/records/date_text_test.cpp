// The date text of the records files: full month names, no leading zero, four-digit year.
#include "platform/clock.h"
#include "records/date_text.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
    const char* moment;
    const char* text;
};

TEST(DateText, WritesTheFullMonthTheBareDayAndTheYear)
{
    const DateCase cases[] = {
        { "1994-01-01T00:00:00", "January 1, 1994" },
        { "1994-02-28T23:59:59", "February 28, 1994" },
        { "1994-03-07T12:00:00", "March 7, 1994" },
        { "1996-04-10T08:00:00", "April 10, 1996" },
        { "1994-05-31T12:00:00", "May 31, 1994" },
        { "1994-06-15T12:00:00", "June 15, 1994" },
        { "1994-07-04T12:00:00", "July 4, 1994" },
        { "1994-08-09T12:00:00", "August 9, 1994" },
        { "1994-09-30T12:00:00", "September 30, 1994" },
        { "2000-10-01T12:00:00", "October 1, 2000" },
        { "2024-11-11T12:00:00", "November 11, 2024" },
        { "1999-12-31T23:59:59", "December 31, 1999" },
        // Past the end of a 32-bit time_t.
        { "2038-01-20T00:00:00", "January 20, 2038" },
        { "2040-02-29T12:00:00", "February 29, 2040" },
    };
    for (const auto& c : cases) {
        // The moment must be set before DATE_TEXT is called, since that call takes no argument and
        // reads the date from the clock. An empty string back means the moment was accepted.
        ASSERT_EQ(platform::clock().configure("1", c.moment), "") << c.moment;
        EXPECT_EQ(records::DATE_TEXT(), c.text) << c.moment;
    }
    // Puts the clock back with the same two nulls that the records fixture passes in its TearDown,
    // so the last moment of the table does not carry over into other tests.
    platform::clock().configure(nullptr, nullptr);
}

TEST(DateText, LongestDateFitsTheRecordsDateFields)
{
    std::tm longest {};
    // std::tm counts months from 0, so 8 is the ninth month; tm_year counts from 1900, so 2099 is
    // held as 199.
    longest.tm_mon = 8; // September
    longest.tm_mday = 30;
    longest.tm_year = 2099 - 1900;
    const std::string text = records::date_text_of(longest);
    EXPECT_EQ(text, "September 30, 2099");
    // September has the longest name: 9 letters, a space, 2 digits, a comma, a space and 4 digits
    // make 18.
    EXPECT_EQ(text.size(), 18u);
    EXPECT_LE(text.size(), records::DATE_TEXT_CAPACITY);
}

} // namespace
