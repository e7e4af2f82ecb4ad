// The sysop's words for why a run cannot start, each naming the file and the reason: shared by
// the session log (and syslog) and `vpoker CHECK`, so both say the same thing.
#pragma once

#include "core/door_sys_preload.h"
#include "core/game_config.h"

#include <string>

namespace core {

// door.cfg missing or unreadable ("door.cfg: No such file or directory").
std::string config_problem(const char* path, const GameConfigReading& reading);
// Line 2 longer than the field that keeps it.
std::string drop_file_line_problem(const char* path, const GameConfigReading& reading);
// The game's own DOOR.SYS reading, for any outcome but READ.
std::string door_sys_problem(const std::string& path, const DoorSysPreload& preload);
// A drop-file reader's or the port option's code at door open (1, 2, 3, 7, 8 or 9).
std::string drop_file_problem(const std::string& path, int code, const char* port_option);

} // namespace core
