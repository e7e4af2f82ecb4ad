// The daily tournament event: the run the BBS schedules once a day. It counts the tournament's
// days, clears the players' marks for the new day, and on the last day files the winner in the
// history and ends the tournament or starts the next one. It shows nothing.
#pragma once

#include <optional>

#include "tournament/tournament_files.h"

namespace tournament {

// The journal a daily run commits its changes under.
inline constexpr const char* DAILY_RUN_JOURNAL = "tournmnt.jnl";

// One daily run over the tournament files in the working directory. A tournament file that
// cannot be read or written skips the step that needs it; nothing is ever reported.
void RUN_TOURNAMENT_EVENT();

// The winner of the tournament that ends now: its start date from tournmnt.fil, today as the
// stop date, and the leader of tournmnt.ply. Nothing when either file has no whole record.
std::optional<TOURNAMENT_WINNER> PICK_TOURNAMENT_WINNER();

// Finishes what a stopped run left committed but not made: a session's end first, then a daily
// run. True when a daily run was finished (the day is then counted). The setup tool calls it
// too, so that an old run's changes can never land on a tournament set up after it.
bool finish_interrupted_runs();

} // namespace tournament
