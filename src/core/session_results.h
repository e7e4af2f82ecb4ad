// What the end of a play session saves, whether the caller quit or the session was cut short.
#pragma once

namespace core {

// The score file (with its records screen, unless the session has ended) and the tournament
// result of this session.
void SAVE_SESSION_RESULTS();

} // namespace core
