// DOOR32.SYS, line by line: eleven lines, the first three about the line, the rest about the
// caller. Anything after line 11 (some BBSes end the file with an empty line) is not read.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace door {

// How a DOOR32.SYS line is read; each row reads one line.
enum class Door32Read : std::uint8_t {
    COMM_TYPE, // 0 local, 1 serial, 2 telnet
    HANDLE, // the comm or socket handle the door inherits
    BAUD, // the line's speed as a number
    BBS_ID, // the BBS software's name and version
    USER_RECORD_NUMBER,
    REAL_NAME,
    ALIAS,
    SECURITY, // number and text of `width` characters
    TIME_LEFT, // in minutes, except from the BBSes in the time-unit table
    EMULATION, // 0 ASCII, 1 ANSI, 2 to 4 a terminal that also understands ANSI
    NODE,
};

// One row: the line, how it is read, and the width of a text (0: the whole line).
struct Door32LineRule {
    std::uint8_t line;
    Door32Read read;
    std::uint8_t width = 0;
};

// clang-format off
inline constexpr Door32LineRule DOOR32_SYS_LINES[] = {
    //  line  read as                        width
    {  1, Door32Read::COMM_TYPE },
    {  2, Door32Read::HANDLE },
    {  3, Door32Read::BAUD },
    {  4, Door32Read::BBS_ID },
    {  5, Door32Read::USER_RECORD_NUMBER },
    {  6, Door32Read::REAL_NAME,            25 },
    {  7, Door32Read::ALIAS,                25 },
    {  8, Door32Read::SECURITY,              5 },
    {  9, Door32Read::TIME_LEFT },
    { 10, Door32Read::EMULATION },
    { 11, Door32Read::NODE,                  3 },
};
// clang-format on

consteval bool door32_lines_in_order(std::span<const Door32LineRule> rules)
{
    std::uint8_t next_line = 1;
    for (const Door32LineRule& rule : rules) {
        if (rule.line != next_line++)
            return false;
    }
    return next_line == 12;
}
static_assert(door32_lines_in_order(DOOR32_SYS_LINES));

// BBSes that write the time left in another unit than minutes, known by the start of their
// line 4 (compared without regard to case; the table holds upper case). One writes the seconds
// left there.
struct TimeLeftUnit {
    std::string_view bbs_id_start;
    int seconds_per_count;
};

inline constexpr TimeLeftUnit TIME_LEFT_UNITS[] = {
    { "WWIV", 1 },
};

} // namespace door
