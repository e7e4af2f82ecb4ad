// The caller's place in a running tournament for one play session: the question that lets a
// caller join, and the session's result added to the player's total at the end, counted only
// for a player's first session between two daily runs.
#pragma once

#include "platform/change_journal.h"

#include "platform/process_state.h"
#include <cstdint>

namespace tournament {

// The caller's standing in this session. There is no value 4.
enum TOURNAMENT_STATUS : std::uint8_t {
    TS_NONE = 0, // no tournmnt.fil when the session started
    TS_NOT_JOINED = 1, // a tournament runs and the caller is not a player
    TS_PLAYER = 2, // a player whose session today is not recorded yet
    TS_PLAYED_TODAY = 3, // a player whose session for this day is recorded already
    TS_JOINED_NOW = 5, // joined in this session; the record is written at its end
};

// The one status of the session, read and changed by the status screen as well.
inline platform::ProcessState<TOURNAMENT_STATUS> tournament_status_state { platform::ResetStage::session,
    TS_NONE };
inline constinit TOURNAMENT_STATUS& tournament_status = tournament_status_state.get();

// A player's total with a session's result added: it stops at the largest amount its field
// holds rather than wrapping round to a negative sum after a long run of big sessions.
std::int32_t added_to_total(std::int32_t total, std::int32_t session_result);

// Once per play session, after the title and before the machine is drawn: finds the caller's
// standing, asks a caller who is not a player whether to join and shows the status screen.
// Nothing is written to any file. Ends the program (exit code 1) when the session has ended.
TOURNAMENT_STATUS JOIN_TOURNAMENT();

// Once per play session, after the score file is updated: adds the session's final bankroll
// to the caller's record, or writes a first record, when the status says the session counts.
void RECORD_TOURNAMENT_RESULT();
// The same result staged rather than written, from tournmnt.ply read afresh: the player's record
// (rewritten in place, or appended after the last whole record) joins `changes`. A players'
// file that is there but cannot be read stages nothing and says why in `problem`; a record that
// another session has counted today already turns the status to TS_PLAYED_TODAY.
void stage_tournament_result(platform::ChangeSet& changes, platform::FileProblem& problem);

} // namespace tournament
