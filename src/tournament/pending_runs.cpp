// Finishing the journals of stopped runs, and tidying the data directory.
#include "tournament/pending_runs.h"

#include "platform/atomic_file.h"
#include "platform/change_journal.h"
#include "platform/clock.h"
#include "records/score_file.h"
#include "records/update_score_file.h"
#include "tournament/kept_results.h"
#include "tournament/tournament_files.h"

#include <cstdio>

namespace tournament {

namespace {

// Every file that is rewritten whole, and so may have a temporary of a killed rewrite beside it.
constexpr const char* REWRITTEN_FILES[] = { records::SCORE_FILE, TOURNAMENT_INFO_FILE, PLAYERS_FILE,
    HISTORY_FILE, records::SESSION_END_JOURNAL, DAILY_RUN_JOURNAL };

} // namespace

FinishedRuns finish_pending_runs()
{
    FinishedRuns finished;
    // Under the lock no rewrite of this version runs, and one of an older version holds its
    // temporary locked: what can be locked is left over.
    for (const char* file : REWRITTEN_FILES)
        platform::remove_stale_temporaries(file);
    const platform::PendingChanges session = platform::finish_pending_changes(records::SESSION_END_JOURNAL);
    finished.session_end_finished = session.found;
    if (!session.cleared()) {
        finished.problem = session.result.problem;
        return finished;
    }
    // Results that sessions kept without the lock come next: they are sessions' ends too, and
    // each is applied to the files as they stand now.
    if (platform::FileProblem kept = apply_kept_results(); kept.any()) {
        finished.problem = kept;
        return finished;
    }
    const platform::PendingChanges daily = platform::finish_pending_changes(DAILY_RUN_JOURNAL);
    finished.daily_run_finished = daily.found && daily.cleared();
    finished.daily_run_day = daily.label;
    if (!daily.cleared())
        finished.problem = daily.result.problem;
    return finished;
}

std::string today_label()
{
    const std::tm now = platform::clock().local_time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    return text;
}

} // namespace tournament
