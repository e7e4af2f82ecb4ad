// CALLINFO.BBS, line by line.
#pragma once

#include "door/text_drop_lines.h"

namespace door {

// clang-format off
inline constexpr LineRule CALLINFO_BBS_LINES[] = {
    //  lines    read as                     width  goes to
    {  1,  1, LineRead::FULL_NAME,          25 },                                // the caller's name
    {  2,  2, LineRead::SPEED_CODE,          1 },                                // speed code
    {  3,  3, LineRead::TEXT,               24, LineField::CALLER_CITY },
    {  4,  4, LineRead::SECURITY,            5 },
    {  5,  5, LineRead::NUMBER,              5, LineField::MINUTES_GRANTED },
    {  6,  6, LineRead::COLOUR_WORD,         0 },                                // COLOR or MONO
    {  7,  7, LineRead::NOT_USED },                                              // password
    {  8,  8, LineRead::NUMBER,              5, LineField::USER_RECORD_NUMBER },
    {  9, 26, LineRead::NOT_USED },
    { 27, 27, LineRead::NOT_USED },                                              // one character
    { 28, 28, LineRead::NOT_USED },
    { 29, 29, LineRead::LOCAL_LETTER,        1 },                                // "L": a local caller
    { 30, 30, LineRead::COM_LINE,            4 },
    { 31, 31, LineRead::NOT_USED },
    { 32, 32, LineRead::TEXT,                5, LineField::DTE_RATE },
    { 33, 33, LineRead::NOT_USED },
    { 34, 34, LineRead::FLAG,                1, LineField::ERROR_CORRECTING },
    { 35, 36, LineRead::NOT_USED },
    { 37, 37, LineRead::TEXT,                3, LineField::NODE_TEXT },
    { 38, 38, LineRead::NOT_USED },
};
// clang-format on
static_assert(lines_in_order(CALLINFO_BBS_LINES));

} // namespace door
