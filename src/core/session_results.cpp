// Saving a session's results.
//
// The session hands its result in (tournament/handed_results.h): its own file, committed with
// its name on the disk and without the data files' lock, from which point the result is safe (a
// session killed from here on has it made by the next run that takes the lock). The records
// screen is drawn at once from score.fil as it stands (it is only ever replaced whole, so a
// look without the lock sees one whole version) with this session laid over it, and sent; then
// the lock is taken and every pending journal and handed result is made, this session's among
// them unless the holder before made it. What the result came to (a player's day already
// counted, a file that could not be read) is read back from the outcome its maker left, and the
// key is waited for after that. A session stopped before its result is on the disk changed
// nothing.
#include "core/session_results.h"

#include "core/node_lock.h"
#include "core/session_log.h"
#include "door/door_info.h"
#include "door/key_input.h"
#include "machine/cards.h"
#include "platform/atomic_file.h"
#include "platform/change_journal.h"
#include "platform/clock.h"
#include "platform/data_files.h"
#include "platform/data_lock.h"
#include "platform/event_loop.h"
#include "platform/held_note.h"
#include "records/records_screen.h"
#include "records/update_score_file.h"
#include "tournament/handed_results.h"
#include "tournament/pending_runs.h"
#include "tournament/tournament_entry.h"

namespace core {

namespace {

using Save = SessionLog::Save;

// A lock that only another user's processes held was put aside: the sysop learns whose it was.
void note_replaced_lock(const platform::DataFilesLock& lock)
{
    if (!lock.replaced().empty())
        note_lock_replaced(std::string(records::DATA_LOCK_FILE) + ": " + lock.replaced());
}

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

int this_node()
{
    return node_number(door::door_info.node_text.view());
}

// The result handed in (or not), the record to show either way, and the file its outcome comes
// back in, held from before the result is handed in.
struct StagedSave {
    records::SCORE_RECORDS record;
    std::string handed_file; // the node's free turn
    platform::CommitResult committed;
    std::optional<platform::HeldNote> outcome;
};

void hand_in_session_results(StagedSave& staged)
{
    staged.handed_file = tournament::free_result_file(this_node());
    staged.outcome.emplace(tournament::outcome_file_for(staged.handed_file));
    const records::SessionOnRecord session = records::this_session_on_record(machine::SESSION_HANDS);
    const records::ScoreFileContents stored = records::read_score_file();
    staged.record = stored.record;
    bool highest_bankroll_found = stored.highest_bankroll_found;
    records::add_session_to_record(staged.record, highest_bankroll_found, session);
    const tournament::TOURNAMENT_STATUS status = tournament::tournament_status;
    const tournament::HANDED_RESULT result { session.caller_name, session.bankroll, session.hands,
        session.end_date, status == tournament::TS_PLAYER || status == tournament::TS_JOINED_NOW,
        platform::clock().wall_seconds(), tournament::joined_tournament };
    staged.committed = tournament::hand_in_result_as(staged.handed_file, result);
}

// With the lock held: when another holder has made this session's result already (its file is
// gone, and so is the journal that made it, which goes only once everything in it is on the
// disk) there is nothing left to do here, and the lock goes back at once to the sessions behind;
// otherwise every pending journal and handed result is made now, this one among them.
tournament::FinishedRuns finish_unless_made(const std::string& handed)
{
    if (!platform::anything_at(handed.c_str()) && !platform::anything_at(records::SESSION_END_JOURNAL))
        return {};
    return tournament::finish_pending_runs();
}

// What the maker of this session's result left: the player's day counted already, or a file
// left out of the save. Made when the result is gone and no journal of its making is pending.
platform::CommitResult take_outcome(
    const tournament::FinishedRuns& finished, const std::string& handed, const platform::HeldNote& note)
{
    if (platform::anything_at(handed.c_str()) || platform::anything_at(records::SESSION_END_JOURNAL))
        return { platform::CommitOutcome::pending,
            finished.problem.any() ? finished.problem : platform::FileProblem { handed, EAGAIN } };
    const platform::FileRead read = note.read();
    const std::optional<tournament::RESULT_OUTCOME> outcome = read.state == platform::FileRead::State::read
        ? tournament::RESULT_OUTCOME::decode(read.bytes)
        : std::nullopt;
    if (!outcome) {
        // Made, but what it came to cannot be told: the log says so rather than claim a count.
        note_problem(read.problem.any()
                ? read.problem
                : platform::FileProblem { tournament::outcome_file_for(handed), EIO });
        return {};
    }
    if (outcome->played_today && tournament::tournament_status != tournament::TS_NONE)
        tournament::tournament_status = tournament::TS_PLAYED_TODAY;
    // The result's tournament part was left out (another tournament than the one the caller
    // joined, the caller's record gone with an erased one): the records are made, the log says
    // why the day was not counted.
    if (outcome->problem.any())
        session_log.tournament_left_out = true;
    note_problem(outcome->problem);
    return {};
}

// Makes the handed result (or finds it made); the log is told how far it got.
void make_session_results(StagedSave& staged)
{
    platform::CommitResult result = staged.committed;
    if (result.outcome == platform::CommitOutcome::pending && !result.problem.any()) {
        platform::DataFilesLock lock(records::DATA_LOCK_FILE);
        note_replaced_lock(lock);
        result = lock.held()
            ? take_outcome(finish_unless_made(staged.handed_file), staged.handed_file, *staged.outcome)
            : platform::CommitResult { platform::CommitOutcome::pending, lock.problem() };
        // The lock stayed held past its bound, or the session ended while it waited: the result
        // is on the disk all the same, and the next run that holds the lock makes it.
        if (lock.waited_out()) {
            session_log.lock_wait = lock.problem().text();
            result.problem = {};
        }
    }
    staged.outcome.reset();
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
    StagedSave staged;
    hand_in_session_results(staged);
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
    // Nothing pending, nothing to wait for: the lock is taken only when a look at the names finds
    // a journal or a handed result (a run that leaves one later is finished by whoever holds the
    // lock next, this session's own save among them).
    if (tournament::runs_pending()) {
        // A lock held past its bound leaves the journals to the save at the end (or the next
        // run): the caller plays meanwhile.
        platform::DataFilesLock lock(records::DATA_LOCK_FILE);
        note_replaced_lock(lock);
        if (lock.held())
            tournament::finish_pending_runs();
        else if (lock.waited_out())
            session_log.lock_wait = lock.problem().text();
    }
    // An outcome no session read: its session is gone, as this one holds the node now.
    platform::remove_file(tournament::result_outcome_file(this_node()).c_str());
}

} // namespace core
