// The run's own lifecycle flags.
#pragma once

#include "platform/process_state.h"

namespace core {

inline platform::ProcessState<bool> door_opened_state { platform::ResetStage::records,
    false }; // OPEN_DOOR succeeded; the exit handler is installed
inline constinit bool& door_opened = door_opened_state.get();
inline platform::ProcessState<bool> door_closed_state { platform::ResetStage::records,
    false }; // the exit handler has closed the door
inline constinit bool& door_closed = door_closed_state.get();
inline platform::ProcessState<bool> lock_held_state { platform::ResetStage::records,
    false }; // this run created doorbusy.fil and must delete it
inline constinit bool& lock_held = lock_held_state.get();

} // namespace core
