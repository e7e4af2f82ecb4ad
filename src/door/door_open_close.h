// Opening and closing the door: the drop file, the session's start time, the line and the
// status line; at the end the write-back, the closing message and the hang-up.
#pragma once

#include <cstdint>
#include <string>

namespace door {

// 0 when the door is open; 1, 2, 3, 7, 8 or 9 otherwise. Either option may be null.
std::int16_t OPEN_DOOR(std::string drop_file_path, const char* first_option, const char* second_option);
void CLOSE_DOOR();
void HANG_UP();

} // namespace door
