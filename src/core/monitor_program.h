// `vpoker MONITOR [DIR [NODE]]`: the sysop's terminal attached to the session that plays in the
// door's data directory (on that node, when every node plays at once), showing its whole local
// screen and typing on its local keyboard.
#pragma once

#include <string>

namespace core {

// The socket a session publishes its monitor on: one name for the one session of the door, or
// one per node when all nodes play at once (monitor.N.sock).
std::string monitor_socket_name(bool all_nodes, int node);

// Runs until the session ends (0), the sysop detaches with Ctrl-] (0) or no session can be
// reached (1, with one line saying why). `directory` null: the working directory. `node` null:
// the one session playing there (of either kind).
int RUN_MONITOR(const char* directory, const char* node = nullptr);

} // namespace core
