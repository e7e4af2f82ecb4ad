// The session-end paths as the game reaches them: every operation below the lifecycle calls
// `SESSION_END_PATH` or `SESSION_END_EXIT` here once the door services have set
// `session_ended`. What the two paths do belongs to the program's lifecycle, above the game; it
// installs them at start, so the game reaches them from below without including the layer
// above it.
#pragma once

namespace door {

struct SessionEndPaths {
    // Saves the score file and the tournament result, releases the node lock, exit code 1.
    void (*end_path)() = nullptr;
    // Releases the node lock, exit code 1.
    void (*end_exit)() = nullptr;
};

// The paths the two calls below take; none installed, they end the process with exit code 1.
void install_session_end_paths(SessionEndPaths paths);

[[noreturn]] void SESSION_END_PATH();
[[noreturn]] void SESSION_END_EXIT();

// Takes SESSION_END_PATH when the session has been ended, as every operation of the play
// session does before it acts; otherwise returns.
void end_session_if_ended();

} // namespace door
