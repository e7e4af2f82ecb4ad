// The two screens that show a running tournament to the caller: the status (start date,
// duration, players, leader, the caller's own total) at the start and the end of a session,
// and the history of the last ten winners, offered from the status screen at the end.
#pragma once

namespace tournament {

// When the status screen is shown: at the start it waits for a key, at the end it offers the
// history.
enum class StatusMoment {
    at_start,
    at_end,
};

// Shows nothing when no tournament runs, or when tournmnt.fil is there but holds no whole
// record to show. Dismissing it at the start turns TS_JOINED_NOW into TS_PLAYER. Ends the
// program (exit code 1) when the session has ended.
void SHOW_TOURNAMENT_STATUS(StatusMoment moment);

// The winners of the finished tournaments, oldest first, and a key to go on. Ends the program
// (exit code 1) when the session has ended.
void SHOW_TOURNAMENT_HISTORY();

} // namespace tournament
