// The two ways every operation of the game ends the session once the door services have set
// `session_ended`: inside the play session the records and the tournament result are saved
// first, outside it the node lock is simply released. The paths belong to the program's
// lifecycle, above the game; it installs them here at start, so the game reaches them from
// below without including the layer above it.
#pragma once

namespace door {

struct SessionEndPaths {
    // Saves the score file and the tournament result, releases the node lock, exit code 1.
    void (*end_path)() = nullptr;
    // Releases the node lock, exit code 1.
    void (*end_exit)() = nullptr;
};

// The paths the two calls below take; none installed, they end the process with exit code 1.
void INSTALL_SESSION_END_PATHS(SessionEndPaths paths);

[[noreturn]] void SESSION_END_PATH();
[[noreturn]] void SESSION_END_EXIT();

} // namespace door
