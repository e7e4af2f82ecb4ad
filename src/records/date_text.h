// Today's date as the door writes it into score.fil and the tournament files: the full month
// name, the day without a leading zero and the four-digit year ("March 7, 1994"). Shown to
// callers and never parsed back.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace records {

// The text fits the 20-byte date fields of the records with room for the terminator: the
// longest, "September 30, 1994", has 18 characters.
inline constexpr std::size_t DATE_TEXT_CAPACITY = 19;

// Today's date from the program clock.
std::string DATE_TEXT();
// The same text for any given local date.
std::string date_text_of(const std::tm& date);

} // namespace records
