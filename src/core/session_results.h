// What the end of a play session saves, whether the caller quit or the session was cut short.
#pragma once

namespace core {

// The score file and the tournament result of this session. Until the records and the
// tournament are in place, there is nothing to save.
void SAVE_SESSION_RESULTS();

} // namespace core
