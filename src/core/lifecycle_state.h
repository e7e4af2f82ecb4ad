// The run's own lifecycle flags.
#pragma once

namespace core {

inline bool door_opened = false; // OPEN_DOOR succeeded; the exit handler is installed
inline bool door_closed = false; // the exit handler has closed the door
inline bool lock_held = false; // this run created doorbusy.fil and must delete it

} // namespace core
