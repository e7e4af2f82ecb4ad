// The session-end paths and the exit handler that closes the door.
#include "core/session_end.h"

#include "core/door_exit_handler.h"
#include "core/lifecycle_state.h"
#include "core/node_lock.h"
#include "core/session_log.h"
#include "core/session_results.h"
#include "door/session_end.h"

#include <cstdlib>

namespace core {

void SESSION_END_EXIT()
{
    RELEASE_NODE_LOCK();
    LOG_SESSION_END(1);
    std::exit(1);
}

void SESSION_END_PATH()
{
    SAVE_SESSION_RESULTS();
    SESSION_END_EXIT();
}

void INSTALL_SESSION_END_PATHS()
{
    door::INSTALL_SESSION_END_PATHS({ SESSION_END_PATH, SESSION_END_EXIT });
}

} // namespace core
