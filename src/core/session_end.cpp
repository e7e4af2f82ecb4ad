// The lifecycle's two ends of a session cut short.
#include "core/session_end.h"

#include "core/door_exit_handler.h"
#include "core/lifecycle_state.h"
#include "core/node_lock.h"
#include "core/session_log.h"
#include "core/session_results.h"
#include "door/session_end_paths.h"

#include <cstdlib>

namespace core {

void release_lock_and_end_session()
{
    RELEASE_NODE_LOCK();
    // The code 1 keeps the line's end word from being quit, which needs 0.
    LOG_SESSION_END(1);
    std::exit(1);
}

void save_results_and_end_session()
{
    // Saved before the call below, which never returns and whose log line reports the save state
    // set here.
    SAVE_SESSION_RESULTS();
    release_lock_and_end_session();
}

void install_lifecycle_session_ends()
{
    door::install_session_end_paths({ save_results_and_end_session, release_lock_and_end_session });
}

} // namespace core
