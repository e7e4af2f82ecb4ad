// Runs at process exit once the door is open: closes the door exactly once.
#pragma once

namespace core {

void DOOR_EXIT_HANDLER();

} // namespace core
