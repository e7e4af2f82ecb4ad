// error.fil: one line naming the file the door could not read or create.
#pragma once

#include <string_view>

namespace core {

inline constexpr const char* ERROR_FILE = "error.fil";

std::string_view error_file_line(int code);
// Writes error.fil, waits five seconds and ends the program with exit code 1.
[[noreturn]] void WRITE_ERROR_FILE(int code);

} // namespace core
