// The end of every play session: score.fil brought up to date with the session's big hands
// and final bankroll, then the records screen for a caller who is still there.
#pragma once

#include "machine/cards.h"
#include "platform/change_journal.h"
#include "records/score_file.h"

#include <cstdint>
#include <string>

namespace records {

// Reads, updates and rewrites score.fil, then shows the records screen unless the session has
// ended. Returns when the screen has been dismissed, or at once when it is not shown.
void UPDATE_SCORE_FILE(const machine::SESSION_HANDS_FLAGS& hands);

// The journal that a session's end commits its writes under (score.fil and the player's record
// together), so that a session killed part way through them is finished, once, by the next run.
inline constexpr const char* SESSION_END_JOURNAL = "session.jnl";

// The lock file of the data directory's shared files: score.fil, the tournament files and the
// journals are read for a change and changed only while it is held.
inline constexpr const char* DATA_LOCK_FILE = "vpoker.lck";

// The score file's update, staged rather than written: the new score.fil joins `changes`
// (unless the file is there but cannot be read, which `problem` then says), and the record to
// show is returned.
SCORE_RECORDS stage_score_file_update(
    const machine::SESSION_HANDS_FLAGS& hands, platform::ChangeSet& changes, platform::FileProblem& problem);
// The same for a session named in full: its caller, final bankroll and the date of its end (a
// session whose end is made by a later run).
SCORE_RECORDS stage_score_file_update(const machine::SESSION_HANDS_FLAGS& hands,
    const std::string& caller_name, std::int32_t bankroll, const std::string& today,
    platform::ChangeSet& changes, platform::FileProblem& problem);

} // namespace records
