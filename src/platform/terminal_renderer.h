// Shows a Frame on the attached terminal: the bytes that take a UTF-8, xterm-like terminal
// from one frame to the next, sending only the cells that changed.
#pragma once

#include <string>

#include "platform/frame.h"

namespace platform {

// The bytes that turn a terminal showing `previous` into one showing `current`; with no
// previous frame, the bytes that clear the terminal and paint `current` whole.
//
// The terminal is taken to show `previous` exactly, its cursor at previous's cursor; its
// colours are not assumed, so the first colour change of every update is a full one. Anything
// else that wrote to the terminal since (a shell, a resize) calls for a full repaint.
//
// Colours: the PC foreground 0-7 is sent as SGR 30-37 and the bright eight 8-15 as SGR 90-97,
// so a bright colour never drags bold type in with it and dropping back needs no reset; the
// background is SGR 40-47 and the blink bit SGR 5. A full repaint erases with the commonest
// blank attribute and then paints only the cells that differ from it, which needs the
// terminal to erase in the current background colour, as xterm-like terminals do.
//
// A terminal smaller than the frame shows its top left: `visible_rows` and `visible_columns`
// (the terminal's size) bound every cell sent and the cursor, so nothing wraps or scrolls.
std::string render_frame_update(const Frame* previous, const Frame& current, int visible_rows = SCREEN_ROWS,
    int visible_columns = SCREEN_COLUMNS);

// The bytes that leave the terminal as the user had it: default colours, cursor shown.
std::string render_reset();

} // namespace platform
