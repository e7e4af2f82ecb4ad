// What the sysop console's files offer one another: the next-caller letter the status line
// draws, and the chat and the shell that the sysop's keys start. Only those files include it.
#pragma once

#include <cstdint>

namespace door {

// Which next-caller letter the next draw puts at line 24, column 74: N (the sysop takes the
// node after this caller), X (exit to DOS after this caller), or the letter already stored.
enum class NextLetter : std::uint16_t { SYSOP_NEXT = 0, EXIT_NEXT = 1, STORED = 2 };
void set_next_letter(NextLetter index);

// Chat with the caller until the sysop's ESC (F10).
void sysop_chat();
// The sysop's command shell (F5).
void command_shell();

} // namespace door
