// The menu line (row 21) and the message line (row 22) inside the bottom of the machine.
#pragma once

#include <cstdint>

namespace machine {

// Modes: 0 draws without blanking, 1 first blanks the menu line, 2 first blanks the message
// line. Returns after the code's pause.
void SHOW_MENU_MESSAGE(std::int16_t mode, std::int16_t code);

} // namespace machine
