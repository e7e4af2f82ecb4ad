// The caller's place in a running tournament for one play session: the question that lets a
// caller join, and the session's result added to the player's total at the end, counted only
// for a player's first session between two daily runs.
#pragma once

#include "platform/change_journal.h"

#include "platform/file_problem.h"
#include "platform/process_state.h"
#include "tournament/tournament_status.h"
#include <cstdint>
#include <string>

namespace tournament {

// A player's total with a session's result added: it stops at the largest amount its field
// holds rather than wrapping round to a negative sum after a long run of big sessions.
std::int32_t added_to_total(std::int32_t total, std::int32_t session_result);
// The tournament the session found at its start, as tournmnt.fil named it: a tournament
// erased, ended or begun anew while the caller plays is another one, and the session's result
// is not written into it.
struct JoinedTournament {
    bool found = false; // tournmnt.fil held a whole record at the start
    std::string start_date;
    std::int16_t duration_days = 0;
    std::int16_t auto_restart = 0;
    // The caller had a record in tournmnt.ply: one that has gone by the save was erased with
    // the tournament, even if the new one looks the same.
    bool caller_had_record = false;
};
inline platform::ProcessState<JoinedTournament> joined_tournament_state { platform::ResetStage::session };
inline constinit JoinedTournament& joined_tournament = joined_tournament_state.get();

// tournmnt.fil was there and could not be looked at when the session began: it plays without the
// tournament, and the sysop's log says why.
inline platform::ProcessState<platform::FileProblem> tournament_unreadable_at_start_state {
    platform::ResetStage::session
};
inline constinit platform::FileProblem& tournament_unreadable_at_start
    = tournament_unreadable_at_start_state.get();

// What tells the tournament the session joined from the one tournmnt.fil holds now: a problem
// (gone, unreadable, another tournament) when the result must not be written among its players.
platform::FileProblem tournament_changed_since(const JoinedTournament& joined);

// Once per play session, after the title and before the machine is drawn: finds the caller's
// standing, asks a caller who is not a player whether to join and shows the status screen.
// Nothing is written to any file. Ends the program (exit code 1) when the session has ended.
TOURNAMENT_STATUS JOIN_TOURNAMENT();

// Once per play session, after the score file is updated: adds the session's final bankroll
// to the caller's record, or writes a first record, when the status says the session counts.
void RECORD_TOURNAMENT_RESULT();
// The same result staged rather than written, from tournmnt.ply read afresh: the player's record
// (rewritten in place, or appended after the last whole record) joins `changes`. A players'
// file that is there but cannot be read stages nothing and says why in `problem`, and so does a
// tournmnt.fil that is gone, unreadable or another tournament than the one the session found at
// its start; a record that another session has counted today already turns the status to
// TS_PLAYED_TODAY.
void stage_tournament_result(platform::ChangeSet& changes, platform::FileProblem& problem);
// The same for a session named in full (one whose end is made by a later run).
void stage_tournament_result(TOURNAMENT_STATUS& status, const std::string& name, std::int32_t bankroll,
    platform::ChangeSet& changes, platform::FileProblem& problem);

} // namespace tournament
