// The session-end paths as the lifecycle installed them.
#include "door/session_end_paths.h"

#include "door/door_info.h"
#include "platform/process_state.h"

#include <cstdlib>

namespace door {

namespace {
platform::ProcessState<SessionEndPaths> installed_paths_state { platform::ResetStage::records };
SessionEndPaths& installed_paths = installed_paths_state.get();
} // namespace

void install_session_end_paths(SessionEndPaths paths)
{
    // Both pointers are replaced together, so a member left null in `paths` drops the one
    // installed before.
    installed_paths = paths;
}

void SESSION_END_PATH()
{
    if (installed_paths.end_path != nullptr)
        installed_paths.end_path();
    // Also reached when an installed path returns: falling off the end of a [[noreturn]] function
    // would be undefined behaviour.
    std::exit(1);
}

void SESSION_END_EXIT()
{
    if (installed_paths.end_exit != nullptr)
        installed_paths.end_exit();
    std::exit(1);
}

void end_session_if_ended()
{
    // No return once the flag is set, so statements after the call need no check of their own.
    if (door_info.session_ended)
        SESSION_END_PATH();
}

} // namespace door
