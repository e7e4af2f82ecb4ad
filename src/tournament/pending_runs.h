// What every run that reads or changes the shared data files does first, under the data
// files' lock: the journals that stopped runs left (a session's end, the results sessions kept
// when the lock stayed held, a daily run) are finished,
// and the temporaries that killed rewrites left are removed. While a journal cannot be
// finished, nothing else may be changed: its changes would land on top of the new ones.
#pragma once

#include "platform/file_problem.h"

#include <string>

namespace tournament {

// The journal the daily run commits its day under.
inline constexpr const char* DAILY_RUN_JOURNAL = "tournmnt.jnl";

struct FinishedRuns {
    bool session_end_finished = false;
    bool daily_run_finished = false;
    std::string daily_run_day; // the day that daily run was for (empty in an older journal)
    platform::FileProblem problem; // a journal that is still pending, and why
    bool cleared() const { return !problem.any(); }
};

// Called with the data files' lock held. The session's end comes first: its player's record
// belongs to the day the daily run counted after it.
FinishedRuns finish_pending_runs();

// Today as the daily run's journal keeps it, YYYY-MM-DD in local time.
std::string today_label();

} // namespace tournament
