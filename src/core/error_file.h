// error.fil: one line naming the file the door could not read or create.
#pragma once

#include <string_view>

namespace core {

inline constexpr const char* ERROR_FILE = "error.fil";

// Which file it was: the line each code writes names it.
namespace file_error {
inline constexpr int game_config_unreadable = 1;
inline constexpr int door_sys_unreadable = 2;
inline constexpr int node_lock_not_created = 3;
} // namespace file_error

// The line for a code; any other code gives the undefined error's line.
std::string_view error_file_line(int code);
// Writes error.fil, waits five seconds and ends the program with exit code 1.
[[noreturn]] void WRITE_ERROR_FILE(int code);

} // namespace core
