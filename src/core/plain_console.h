// The console as the program uses it before a door is open (and in the tournament tools):
// plain writes to standard output, no door services.
#pragma once

#include <string_view>

namespace core {

void PLAIN_CONSOLE_CLEAR();
void PLAIN_CONSOLE_WRITE(std::string_view text);

} // namespace core
