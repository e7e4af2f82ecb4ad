// The session log that --log=PATH asks for: one line when a play session's run ends and one
// per daily tournament run, for the sysop to read. Without the option nothing is written.
#pragma once

#include <cstdint>
#include <string>

namespace core {

struct SessionLog {
    std::string path; // empty: no log
    bool results_saved = false; // the session's records and tournament result were saved
    bool ended_busy = false; // another node was playing
    int error_file = 0; // the error.fil code when a file could not be read or created
    // Why the run ended early, naming the file and the system's reason ("DOOR.SYS: No such file
    // or directory"); empty for any other end. A line that carries one goes to syslog when no
    // log file is named, and its end word is file-error.
    std::string reason;
    // door.cfg's line 2 was longer than its field: the reason to give first should the drop
    // file then not be found, since the path read names another file.
    std::string drop_file_line_note;
};

inline SessionLog session_log;

void reset_session_log();

// Keeps the reason a run ends early for the session-end line; a second one (error.fil that
// could not be written after the file that failed) is added after the first.
void note_end_reason(const std::string& reason);

// The line for a play session's end, written just before the program exits with `exit_code`.
void LOG_SESSION_END(int exit_code);

// The line for a daily tournament run, after it: what the run left (no tournament, the day
// counted, the tournament ended or begun again).
void LOG_DAILY_RUN(bool tournament_before);

// The text of a session-end line without its time, for tests of the fields.
std::string session_end_fields(int exit_code);

} // namespace core
