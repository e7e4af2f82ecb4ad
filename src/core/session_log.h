// The session log that --log=PATH asks for: one line when a play session's run ends and one
// per daily tournament run, for the sysop to read. Without the option nothing is written.
#pragma once

#include "platform/process_state.h"
#include <cstdint>
#include <string>

namespace core {

struct SessionLog {
    std::string path; // empty: no log
    bool results_saved = false; // the session's records and tournament result were saved
    bool ended_busy = false; // another node was playing
    int error_file = 0; // the error.fil code when a file could not be read or created
};

inline platform::ProcessState<SessionLog> session_log_state { platform::ResetStage::records };
inline constinit SessionLog& session_log = session_log_state.get();

// The line for a play session's end, written just before the program exits with `exit_code`.
void LOG_SESSION_END(int exit_code);

// The line for a daily tournament run, after it: what the run left (no tournament, the day
// counted, the tournament ended or begun again).
void LOG_DAILY_RUN(bool tournament_before);

// The text of a session-end line without its time, for tests of the fields.
std::string session_end_fields(int exit_code);

} // namespace core
