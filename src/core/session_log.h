// The session log that --log=PATH asks for: one line when a play session's run ends and one
// per daily tournament run, for the sysop to read. Without the option nothing is written.
#pragma once

#include "platform/process_state.h"
#include <cstdint>
#include <string>

#include "tournament/daily_event.h"

namespace core {

struct SessionLog {
    std::string path; // empty: no log
    enum class Save : std::uint8_t {
        not_tried, // the session ended before its results were due
        made, // what the save staged is on the disk (a file it could not read was left out)
        pending, // in the journal on the disk, not all made: the next run makes them
        failed, // not saved: nothing was committed
    };
    Save save = Save::not_tried;
    // Which file and why, for each file a save could not wholly make ("; " between them).
    std::string save_problem;
    // tournmnt.ply could not be read at the save: the player's result was left out of it, made
    // or not.
    bool tournament_left_out = false;
    bool ended_busy = false; // another node was playing
    // A lock that stayed held past its wait: the file and the process that held it
    // ("vpoker.lck: held by process 1234 for more than 5 s"), and the lock files put aside
    // because only another user's processes held them ("; " between them).
    std::string lock_wait;
    // The monitor socket could not be made, and why ("monitor.sock: not a socket: ..."): the
    // session played unwatched.
    std::string monitor_problem;
    int error_file = 0; // the error.fil code when a file could not be read or created
    // Why the run ended early, naming the file and the system's reason ("DOOR.SYS: No such file
    // or directory"); empty for any other end. A line that carries one goes to syslog when no
    // log file is named, and its end word is file-error.
    std::string reason;
    // door.cfg's line 2 was longer than its field: the reason to give first should the drop
    // file then not be found, since the path read names another file.
    std::string drop_file_line_note;
};

inline platform::ProcessState<SessionLog> session_log_state { platform::ResetStage::records };
inline constinit SessionLog& session_log = session_log_state.get();

// Keeps the reason a run ends early for the session-end line; a second one (error.fil that
// could not be written after the file that failed) is added after the first.
void note_end_reason(const std::string& reason);

// Keeps a lock file put aside because only another user's processes held it ("doorbusy.fil:
// held by process 1234 of user nobody: replaced ..."), after any noted before.
void note_lock_replaced(const std::string& note);

// The line for a play session's end, written just before the program exits with `exit_code`.
void LOG_SESSION_END(int exit_code);

// The line for a daily tournament run, after it: what the run did (no tournament, the day
// counted, the tournament ended or begun again, a stopped run finished, nothing changed or a
// change left for the next run, and why).
void LOG_DAILY_RUN(const tournament::DailyRunReport& report);

// The text of a daily run's line without its time.
std::string daily_run_fields(const tournament::DailyRunReport& report);

// The text of a session-end line without its time, for tests of the fields.
std::string session_end_fields(int exit_code);

} // namespace core
