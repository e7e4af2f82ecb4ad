// DORINFOn.DEF, line by line; the n of the file's name is the node. Lines after 12 are not
// read.
#pragma once

#include "door/text_drop_lines.h"

namespace door {

// clang-format off
inline constexpr LineRule DORINFO_DEF_LINES[] = {
    //  lines    read as                                   width  goes to
    {  1,  1, LineRead::NOT_USED },                                                         // BBS name
    {  2,  3, LineRead::NOT_USED },                                                         // sysop's first and last name
    {  4,  4, LineRead::COM_LINE_OR_LOCAL_SKIPPING_NEXT,   4 },                             // COM port
    {  5,  5, LineRead::TEXT,                              5, LineField::CONNECT_SPEED },   // 2400 BAUD,N,8,1
    {  6,  6, LineRead::NOT_USED },
    {  7,  7, LineRead::TEXT,                             15, LineField::CALLER_FIRST_NAME },
    {  8,  8, LineRead::LAST_NAME,                         0 },                             // with line 7: caller_name
    {  9,  9, LineRead::TEXT,                             24, LineField::CALLER_CITY },
    { 10, 10, LineRead::GRAPHICS_NUMBER,                   0 },
    { 11, 11, LineRead::SECURITY,                          5 },
    { 12, 12, LineRead::NUMBER,                            5, LineField::MINUTES_GRANTED },
};
// clang-format on
static_assert(lines_in_order(DORINFO_DEF_LINES));

} // namespace door
