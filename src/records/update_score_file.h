// The end of every play session: score.fil brought up to date with the session's big hands
// and final bankroll, then the records screen for a caller who is still there.
#pragma once

#include "machine/cards.h"

namespace records {

// Reads, updates and rewrites score.fil, then shows the records screen unless the session has
// ended. Returns when the screen has been dismissed, or at once when it is not shown.
void UPDATE_SCORE_FILE(const machine::SESSION_HANDS_FLAGS& hands);

} // namespace records
