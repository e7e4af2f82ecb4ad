// The English date text of the records files.
#include "records/date_text.h"

#include "platform/clock.h"

#include <cstdio>
#include <string_view>

namespace records {

namespace {

constexpr std::string_view MONTH_NAMES[12] = {
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
};

} // namespace

std::string date_text_of(const std::tm& date)
{
    // A month outside 0 to 11 cannot come from the clock; it is folded in rather than read past
    // the table.
    const int month = ((date.tm_mon % 12) + 12) % 12;
    char text[48];
    std::snprintf(text, sizeof text, "%.*s %d, %d", static_cast<int>(MONTH_NAMES[month].size()),
        MONTH_NAMES[month].data(), date.tm_mday, date.tm_year + 1900);
    return text;
}

std::string DATE_TEXT()
{
    return date_text_of(platform::clock().local_time());
}

} // namespace records
