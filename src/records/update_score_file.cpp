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

void add_session_to_record(
    SCORE_RECORDS& record, bool& highest_bankroll_found, const SessionOnRecord& session)
{
    // An equal bankroll moves the record to the newer session.
    if (!highest_bankroll_found || session.bankroll >= bankroll_from_text(record.highest_bankroll_text)) {
        record.highest_bankroll_name = session.caller_name;
        record.highest_bankroll_text = std::to_string(session.bankroll);
        highest_bankroll_found = true;
    }
    // The date is that of the session's end, however many such hands it had.
    if (session.hands.royal_flush != 0) {
        record.royal_flush_name = session.caller_name;
        record.royal_flush_date = session.end_date;
    }
    if (session.hands.straight_flush != 0) {
        record.straight_flush_name = session.caller_name;
        record.straight_flush_date = session.end_date;
    }
    if (session.hands.four_of_a_kind != 0) {
        record.four_of_a_kind_name = session.caller_name;
        record.four_of_a_kind_date = session.end_date;
    }
}

SessionOnRecord this_session_on_record(const machine::SESSION_HANDS_FLAGS& hands)
{
    return { std::string(door::door_info.caller_name.view()), machine::session_bankroll, hands, DATE_TEXT() };
}

SCORE_RECORDS stage_score_file_update(
    const machine::SESSION_HANDS_FLAGS& hands, platform::ChangeSet& changes, platform::FileProblem& problem)
{
    const ScoreFileContents stored = read_score_file();
    SCORE_RECORDS record = stored.record;
    bool highest_bankroll_found = stored.highest_bankroll_found;
    add_session_to_record(record, highest_bankroll_found, this_session_on_record(hands));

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
