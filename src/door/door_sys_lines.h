// DOOR.SYS, line by line: 31, 35 or 52 lines. The game's own reader in core takes a few of the
// same lines before the door opens.
#pragma once

#include "door/text_drop_lines.h"

namespace door {

// clang-format off
inline constexpr LineRule DOOR_SYS_LINES[] = {
    //  lines    read as                                   width  goes to
    {  1,  1, LineRead::COM_LINE_OR_LOCAL_SKIPPING_NEXT,   5 },                                // COM port
    {  2,  2, LineRead::TEXT,                              5, LineField::CONNECT_SPEED },      // connect speed
    {  3,  3, LineRead::NOT_USED },                                                            // data bits
    {  4,  4, LineRead::TEXT,                              3, LineField::NODE_TEXT },          // node number
    {  5,  5, LineRead::TEXT,                              5, LineField::DTE_RATE },           // DTE rate
    {  6,  6, LineRead::FLAG,                              1, LineField::SCREEN_DISPLAY },     // screen display Y/N
    {  7,  7, LineRead::FLAG,                              1, LineField::PRINTER_ON },         // printer toggle Y/N
    {  8,  8, LineRead::FLAG,                              1, LineField::PAGE_BELL },          // page bell Y/N
    {  9,  9, LineRead::FLAG,                              1, LineField::CALLER_ALARM },       // caller alarm Y/N
    { 10, 10, LineRead::FULL_NAME,                        25 },                                // caller's full name
    { 11, 11, LineRead::TEXT,                             24, LineField::CALLER_CITY },        // calling from
    { 12, 14, LineRead::NOT_USED },                                                            // phones, password
    { 15, 15, LineRead::SECURITY,                          5 },                                // security level
    { 16, 18, LineRead::NOT_USED },                                                            // times on, last date, seconds left
    { 19, 19, LineRead::NUMBER,                            5, LineField::MINUTES_GRANTED },    // minutes remaining
    { 20, 20, LineRead::GRAPHICS_LETTERS,                  2 },                                // GR, NG or 7E
    { 21, 25, LineRead::NOT_USED },                                                            // page length ... expiration
    { 26, 26, LineRead::NUMBER,                            5, LineField::USER_RECORD_NUMBER }, // users-file record
    { 27, 31, LineRead::NOT_USED },                                                            // protocol ... kilobytes allowed
    { 31, 31, LineRead::STOP_AT_LINE_ENDS },
    { 32, 35, LineRead::NOT_USED },                                                            // birth date ... sysop's name
    { 35, 35, LineRead::STOP_AT_LINE_ENDS },
    { 36, 37, LineRead::NOT_USED },                                                            // alias, event time
    { 38, 38, LineRead::FLAG,                              1, LineField::ERROR_CORRECTING },   // error-correcting Y/N
    { 39, 52, LineRead::NOT_USED },                                                            // NG mode ... messages left
};
// clang-format on
static_assert(lines_in_order(DOOR_SYS_LINES));

} // namespace door
