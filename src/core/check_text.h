// What the sysop's check prints, made safe for the sysop's terminal: texts from the files (a
// caller's name, the BBS's name) shown as the status line shows them, and no line that could
// carry a control sequence to the terminal.
#pragma once

#include <string>
#include <string_view>

namespace core {

// A text a file holds (CP437) as the status line shows it: every control byte as '?', every
// other byte as its CP437 character, in UTF-8.
std::string shown_from_file(std::string_view cp437);

// A line of the check as it goes to the terminal: well-formed UTF-8 stays, every control
// character (C0, DEL and C1, whatever its encoding) and every byte that is not UTF-8 is shown
// as '?', so that no ESC or CSI from a path or a file reaches the terminal.
std::string terminal_safe(std::string_view line);

} // namespace core
