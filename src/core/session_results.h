// What the end of a play session saves, whether the caller quit or the session was cut short.
#pragma once

namespace core {

// The score file (with its records screen, unless the session has ended) and the tournament
// result of this session, committed together under one journal and the data files' lock. The
// sysop's log is told what was saved, and when not, which file stopped it and why.
void SAVE_SESSION_RESULTS();

// Finishes what stopped runs left committed and not made (a session's end, a daily run); called
// once the node lock is held, before anything reads the files.
void finish_pending_session_end();

} // namespace core
