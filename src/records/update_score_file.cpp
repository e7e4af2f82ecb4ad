// Bringing score.fil up to date at the end of a session.
#include "records/update_score_file.h"

#include "door/door_info.h"
#include "machine/play_machine.h"
#include "platform/data_lock.h"
#include "records/date_text.h"
#include "records/records_screen.h"
#include "records/score_file.h"

#include <string>

namespace records {

SCORE_RECORDS stage_score_file_update(
    const machine::SESSION_HANDS_FLAGS& hands, platform::ChangeSet& changes, platform::FileProblem& problem)
{
    return stage_score_file_update(hands, std::string(door::door_info.caller_name.view()),
        machine::session_bankroll, DATE_TEXT(), changes, problem);
}

SCORE_RECORDS stage_score_file_update(const machine::SESSION_HANDS_FLAGS& hands,
    const std::string& caller_name, std::int32_t bankroll, const std::string& today,
    platform::ChangeSet& changes, platform::FileProblem& problem)
{
    const ScoreFileContents stored = read_score_file();
    SCORE_RECORDS record = stored.record;

    // An equal bankroll moves the record to the newer session.
    if (!stored.highest_bankroll_found || bankroll >= bankroll_from_text(record.highest_bankroll_text)) {
        record.highest_bankroll_name = caller_name;
        record.highest_bankroll_text = std::to_string(bankroll);
    }
    // The date is that of the session's end, however many such hands it had.
    if (hands.royal_flush != 0) {
        record.royal_flush_name = caller_name;
        record.royal_flush_date = today;
    }
    if (hands.straight_flush != 0) {
        record.straight_flush_name = caller_name;
        record.straight_flush_date = today;
    }
    if (hands.four_of_a_kind != 0) {
        record.four_of_a_kind_name = caller_name;
        record.four_of_a_kind_date = today;
    }

    // A score.fil that is there but cannot be read may still hold the sysop's records: it is
    // left alone rather than replaced by this session's view. A failed write is silent; the
    // old file then stays whole.
    if (stored.state != ScoreFileState::unreadable) {
        const auto bytes = record.encode();
        changes.replace(SCORE_FILE, { bytes.begin(), bytes.end() });
    } else {
        problem = stored.problem;
    }
    return record;
}

void UPDATE_SCORE_FILE(const machine::SESSION_HANDS_FLAGS& hands)
{
    platform::ChangeSet changes;
    platform::FileProblem unread;
    SCORE_RECORDS record;
    {
        // A pending end of an earlier session is made first; while it cannot be, nothing else is.
        platform::DataFilesLock lock(DATA_LOCK_FILE);
        const bool may_change
            = lock.held() && platform::finish_pending_changes(SESSION_END_JOURNAL).cleared();
        record = stage_score_file_update(hands, changes, unread);
        if (may_change)
            platform::commit_changes(SESSION_END_JOURNAL, changes);
    }
    if (!door::door_info.session_ended)
        SHOW_RECORDS(record);
}

} // namespace records
