// `vpoker CHECK DOOR.CFG [PORT:base:irq] [OPTION...]`: a read-only dry run of everything a
// session does before its opening screen, printed one fact a line for the sysop, with a verdict.
#pragma once

#include <string>

namespace core {

// Reads door.cfg and the drop file as a session would and looks at the line, the data
// directory, the node lock, pending journals, the monitor socket and the data files; changes
// no file, takes no lock and opens no line. 0 when a session would start, 1 otherwise.
// The session log named by --log (empty: none) is looked at, not written.
int RUN_CHECK(const char* config_path, const char* port_option, const std::string& log_path, bool all_nodes);

} // namespace core
