// What the sysop console's files offer one another: the next-caller letter the status line
// draws, and the chat and the shell that the sysop's keys start. Only those files include it.
#pragma once

#include <cstdint>

namespace door {

// Which next-caller letter the next draw puts at line 24, column 74: N (the sysop takes the
// node after this caller), X (exit to DOS after this caller), or the letter already stored.
enum class NextLetter : std::uint16_t { SYSOP_NEXT = 0, EXIT_NEXT = 1, STORED = 2 };
void set_next_letter(NextLetter index);

// After the chat's and the shell's last words the caller gets this long to read them before
// the game draws its screen again over them; keys typed meanwhile wait for the game.
inline constexpr int END_TEXT_READING_SECONDS = 3;

// Chat with the caller until the sysop's ESC (F10), or until the sysop's side has gone (the
// last monitor left a session that has no local terminal).
void sysop_chat();
// The sysop's command shell (F5).
void command_shell();

} // namespace door
