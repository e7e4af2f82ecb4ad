// Lends the sysop's terminal to a program the door runs in the foreground (the sysop's command
// shell): the terminal gets back the mode it had before the door took it, and the door stops
// drawing on it and reading its keys until it takes the terminal back and paints it whole.
#pragma once

namespace drivers {

// False, with nothing changed, when no local terminal is attached: there is nothing to lend.
bool lend_local_terminal();

// Raw mode and the keyboard again. What the terminal shows is no longer known, so the next
// pass of the event loop paints the whole local screen.
void reclaim_local_terminal();

} // namespace drivers
