// Saving a session's results.
//
// Under the data files' lock, after every pending journal is finished, score.fil and the
// player's record are read afresh and their new bytes committed in one journal. Once the
// journal and its name are on the disk the results are safe (a session killed from here on has
// its end made by the next run), so the records screen is drawn and sent at once, and the
// changes are made and synced, and the journal removed, while the caller reads it; the key is
// waited for after that. A session killed before the commit changed nothing.
#include "core/session_results.h"

#include "core/session_log.h"
#include "door/door_info.h"
#include "door/key_input.h"
#include "machine/cards.h"
#include "platform/change_journal.h"
#include "platform/clock.h"
#include "platform/data_lock.h"
#include "platform/event_loop.h"
#include "records/records_screen.h"
#include "records/update_score_file.h"
#include "tournament/kept_results.h"
#include "tournament/pending_runs.h"
#include "tournament/tournament_entry.h"

namespace core {

namespace {

using Save = SessionLog::Save;

// Each file's problem once, the first first: a save may leave out score.fil and still count the
// player, or the other way round, and the log says of each file what became of it.
void note_problem(const platform::FileProblem& problem)
{
    if (!problem.any())
        return;
    const std::string text = problem.text();
    std::string& noted = session_log.save_problem;
    if (noted.find(text) != std::string::npos)
        return;
    noted += noted.empty() ? text : "; " + text;
}

// The journal committed (or not), the record to show either way.
struct StagedSave {
    records::SCORE_RECORDS record;
    platform::ChangeSet changes;
    platform::CommitResult committed;
    bool kept_for_next_run = false; // the result is kept in a file of its own, for the next run
};

// The lock stayed held past its bound, or the session ended while it waited: the session's result
// (not the files' new bytes, which were read without the lock) is kept on the disk for the next
// run that holds the lock. The record is shown from what was read.
StagedSave keep_for_next_run(const platform::DataFilesLock& lock)
{
    StagedSave staged;
    platform::FileProblem unread;
    staged.record = records::stage_score_file_update(machine::SESSION_HANDS, staged.changes, unread);
    session_log.lock_wait = lock.problem().text();
    if (const platform::FileProblem kept = tournament::keep_session_result(tournament::this_session_result());
        kept.any()) {
        staged.committed = { platform::CommitOutcome::not_committed, kept };
        note_problem(kept);
        return staged;
    }
    staged.committed = { platform::CommitOutcome::pending, {} };
    staged.kept_for_next_run = true;
    return staged;
}

StagedSave commit_session_results()
{
    StagedSave staged;
    platform::DataFilesLock lock(records::DATA_LOCK_FILE);
    if (lock.waited_out())
        return keep_for_next_run(lock);
    const tournament::FinishedRuns finished
        = lock.held() ? tournament::finish_pending_runs() : tournament::FinishedRuns {};
    platform::FileProblem unread_scores;
    platform::FileProblem unread_players;
    staged.record = records::stage_score_file_update(machine::SESSION_HANDS, staged.changes, unread_scores);
    tournament::stage_tournament_result(staged.changes, unread_players);
    session_log.tournament_left_out = unread_players.any();
    if (!lock.held() || !finished.cleared()) {
        // A pending journal that cannot be finished would undo these changes when it is: none
        // are made, and the record is shown as updated in memory only.
        staged.committed
            = { platform::CommitOutcome::not_committed, lock.held() ? finished.problem : lock.problem() };
    } else {
        staged.committed = platform::commit_journal(records::SESSION_END_JOURNAL, staged.changes);
    }
    note_problem(unread_scores);
    note_problem(unread_players);
    return staged;
}

// Makes the committed changes; the log is told how far they got.
void make_session_results(const StagedSave& staged)
{
    if (staged.kept_for_next_run) {
        session_log.save = Save::pending;
        return;
    }
    platform::CommitResult result = staged.committed;
    if (result.outcome == platform::CommitOutcome::pending && !result.problem.any()) {
        platform::DataFilesLock lock(records::DATA_LOCK_FILE);
        result = lock.held() ? platform::make_committed_changes(records::SESSION_END_JOURNAL, staged.changes)
                             : platform::CommitResult { platform::CommitOutcome::pending, lock.problem() };
        // The journal is on the disk: the next run makes it.
        if (lock.waited_out()) {
            session_log.lock_wait = lock.problem().text();
            result.problem = {};
        }
    }
    note_problem(result.problem);
    switch (result.outcome) {
    case platform::CommitOutcome::made:
        // What was staged is made; a file that could not be read was left out of it, and the
        // log names it.
        session_log.save = Save::made;
        break;
    case platform::CommitOutcome::pending:
        session_log.save = Save::pending;
        break;
    case platform::CommitOutcome::not_committed:
        session_log.save = Save::failed;
        break;
    }
}

// What the records screen has queued goes to the line now, before the disk is waited for.
void send_queued_output()
{
    platform::event_loop().run_once(platform::clock().monotonic_us(), [] { return true; });
}

} // namespace

void SAVE_SESSION_RESULTS()
{
    const StagedSave staged = commit_session_results();
    if (door::door_info.session_ended) {
        make_session_results(staged);
        return;
    }
    records::draw_records_screen(staged.record);
    send_queued_output();
    make_session_results(staged);
    door::WAIT_KEY();
}

void finish_pending_session_end()
{
    // A lock held past its bound leaves the journals to the save at the end (or the next run): the
    // caller plays meanwhile.
    platform::DataFilesLock lock(records::DATA_LOCK_FILE);
    if (lock.held())
        tournament::finish_pending_runs();
    else if (lock.waited_out())
        session_log.lock_wait = lock.problem().text();
}

} // namespace core
