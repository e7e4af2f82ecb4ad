// The two ways every operation of the game ends the session once the door services have set
// `session_ended`: inside the play session the records and the tournament result are saved
// first, outside it the node lock is simply released. The game layers below reach them
// through door/session_end.h, where the lifecycle installs them at start.
#pragma once

namespace core {

// Saves the score file and the tournament result, releases the node lock, exit code 1.
[[noreturn]] void SESSION_END_PATH();
// Releases the node lock, exit code 1.
[[noreturn]] void SESSION_END_EXIT();

// Makes the two paths above the ones door::SESSION_END_PATH and door::SESSION_END_EXIT take.
void INSTALL_SESSION_END_PATHS();

} // namespace core
