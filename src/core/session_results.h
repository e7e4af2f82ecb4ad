// What the end of a play session saves, whether the caller quit or the session was cut short.
#pragma once

namespace core {

// The score file (with its records screen, unless the session has ended) and the tournament
// result of this session.
void SAVE_SESSION_RESULTS();

// Finishes the end of an earlier session that was killed after committing its writes and
// before making them all; called once the node lock is held, before anything reads the files.
void finish_pending_session_end();

} // namespace core
