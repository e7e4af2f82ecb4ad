// What the lifecycle does when a session ends early, behind the session-end paths of
// door/session_end_paths.h: inside the play session the records and the tournament result are
// saved first, outside it the node lock is simply released.
#pragma once

namespace core {

// The end path: saves the score file and the tournament result, releases the node lock, exit
// code 1.
[[noreturn]] void save_results_and_end_session();
// The end exit: releases the node lock, exit code 1.
[[noreturn]] void release_lock_and_end_session();

// Makes the two above the ones door::SESSION_END_PATH and door::SESSION_END_EXIT take.
void install_lifecycle_session_ends();

} // namespace core
