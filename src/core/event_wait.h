// The daily run's wait for a caller still in the door: while a live session holds the node lock
// the run waits, up to a bound, so that the session's end is saved before the day turns; a
// lock that a killed door left behind holds nothing up.
#pragma once

namespace core {

// Returns when doorbusy.fil is gone or stale, or after `minutes` at the most. Says on standard
// output that it waits and for which process, for the scheduler's mail.
void wait_for_playing_session(int minutes);

} // namespace core
