// Saving a session's results.
#include "core/session_results.h"

#include "core/session_log.h"
#include "machine/cards.h"
#include "records/update_score_file.h"
#include "tournament/tournament_entry.h"

namespace core {

void SAVE_SESSION_RESULTS()
{
    records::UPDATE_SCORE_FILE(machine::SESSION_HANDS);
    tournament::RECORD_TOURNAMENT_RESULT();
    session_log.results_saved = true;
}

} // namespace core
