// Finishing the journals of stopped runs, and tidying the data directory.
#include "tournament/pending_runs.h"

#include "platform/atomic_file.h"
#include "platform/change_journal.h"
#include "platform/clock.h"
#include "platform/data_files.h"
#include "records/score_file.h"
#include "records/update_score_file.h"
#include "tournament/handed_results.h"
#include "tournament/tournament_files.h"

#include <cerrno>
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
    const platform::PendingChanges daily = platform::finish_pending_changes(DAILY_RUN_JOURNAL);
    finished.daily_run_finished = daily.found && daily.cleared();
    finished.daily_run_day = daily.label;
    if (!daily.cleared()) {
        finished.problem = daily.result.problem;
        return finished;
    }
    // The sessions that handed their results in meanwhile, all in one journal: whichever run
    // holds the lock next makes them, before it reads anything of its own.
    const platform::CommitResult handed = make_handed_results();
    if (!handed.made())
        finished.problem = handed.problem.any() ? handed.problem
                                                : platform::FileProblem { records::SESSION_END_JOURNAL, EIO };
    return finished;
}

bool runs_pending()
{
    return platform::anything_at(records::SESSION_END_JOURNAL) || platform::anything_at(DAILY_RUN_JOURNAL)
        || handed_results_waiting();
}

std::string today_label()
{
    const std::tm now = platform::clock().local_time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    return text;
}

} // namespace tournament
