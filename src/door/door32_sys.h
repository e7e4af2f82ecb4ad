// DOOR32.SYS, the drop file of today's BBSes: the caller and, besides, the line the caller is
// on (the console, a serial port or a telnet connection) with the handle the door inherits
// for it. The reader fills DOOR_INFO like the other text readers and keeps the line's
// description for the choice of line at door open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/door_info.h"
#include "platform/fixed_text.h"

namespace door {

// Line 1's numbers.
inline constexpr int DOOR32_COMM_LOCAL = 0;
inline constexpr int DOOR32_COMM_SERIAL = 1;
inline constexpr int DOOR32_COMM_TELNET = 2;

// What DOOR32.SYS says about the caller's line, as written. Nothing here has been checked
// against the process: a handle may be closed, or not a socket, and BBSes name descriptor 0 or
// -1 for "the standard input and output", or a live socket under comm type 0.
struct Door32Line {
    int comm_type = DOOR32_COMM_LOCAL; // line 1; a number outside 0 to 2 is kept as written
    int handle = -1; // line 2; -1 also for a number no descriptor can have (negative, huge)
    platform::FixedText<5> baud_text; // line 3 as connect_speed shows a remote caller's speed
};

// Reads DOOR32.SYS at `path` into door_info and records its line. Returns 0, or 1 (cannot
// open), 2 (nothing read) or 9 (out of memory), as the other readers do.
int READ_DOOR32_SYS(const std::string& path);

// The lines of a DOOR32.SYS already in memory, read into `info` as READ_DOOR32_SYS does (all
// but logon_time, which is the time of reading); returns the file's line.
Door32Line read_door32_sys_text(std::string_view text, DOOR_INFO& info);

// The line named by the DOOR32.SYS that door_info was filled from; nothing when door_info was
// filled from another kind, or when the file could not be read.
std::optional<Door32Line> door32_line();

} // namespace door
