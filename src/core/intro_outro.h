// The two screens that frame a play session, and the busy message of a node that finds the
// game in use.
#pragma once

#include <cstddef>

namespace core {

void SHOW_INTRO();
[[noreturn]] void SHOW_OUTRO();
[[noreturn]] void SHOW_BUSY_MESSAGE();

// The spaces before a text centred by its stored length (line feed included); the intro
// takes one off when 81 - length is even.
std::size_t intro_indent(std::size_t stored_length);
std::size_t outro_indent(std::size_t stored_length);

} // namespace core
