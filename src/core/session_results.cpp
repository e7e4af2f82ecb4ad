// Saving a session's results.
#include "core/session_results.h"

#include "core/session_log.h"
#include "door/door_info.h"
#include "machine/cards.h"
#include "platform/change_journal.h"
#include "records/records_screen.h"
#include "records/update_score_file.h"
#include "tournament/tournament_entry.h"

namespace core {

// score.fil and the player's record are committed together, under one journal, before the
// records screen: a session killed between the two writes has its end finished, once, by the
// next run (finish_pending_session_end), and one killed before the commit changed nothing.
void SAVE_SESSION_RESULTS()
{
    platform::ChangeSet changes;
    const records::SCORE_RECORDS record = records::stage_score_file_update(machine::SESSION_HANDS, changes);
    tournament::stage_tournament_result(changes);
    platform::commit_changes(records::SESSION_END_JOURNAL, changes);
    session_log.results_saved = true;
    if (!door::door_info.session_ended)
        records::SHOW_RECORDS(record);
}

void finish_pending_session_end()
{
    platform::finish_pending_changes(records::SESSION_END_JOURNAL);
}

} // namespace core
