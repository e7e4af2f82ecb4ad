// Formatted output to the caller and the local screen, in a buffer of 84 characters.
#pragma once

namespace door {

[[gnu::format(printf, 1, 2)]] void DOOR_PRINTF(const char* format, ...);

} // namespace door
