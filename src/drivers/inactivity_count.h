// The one thing the local keyboard asks of the tick handler: a key restarts the caller's
// inactivity count. The tick handler keeps the count (timer_handler.h) and rings the local bell
// through the console, so the console knows only this of it.
#pragma once

namespace drivers {

void RESTART_INACTIVITY_COUNT();

} // namespace drivers
