// Lending the sysop's terminal: detaching the local console restores the terminal's own mode and
// stops the renderer and the keyboard; attaching it again forgets the frame last shown, which
// makes the renderer repaint everything.
#include "drivers/local_console_handoff.h"

#include "drivers/local_console.h"

namespace drivers {

bool lend_local_terminal()
{
    if (!local_terminal_attached())
        return false;
    detach_local_console();
    return true;
}

void reclaim_local_terminal()
{
    attach_local_console();
}

} // namespace drivers
