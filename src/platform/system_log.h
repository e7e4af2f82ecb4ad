// The system's log, for the sysop's word on a run that ended early when no --log file was
// named: one line under the ident "vpoker" and the user facility, so that
// `journalctl -t vpoker` shows it. Never standard error, which under a BBS is the caller's line.
#pragma once

#include <string_view>

namespace platform {

void write_system_log(std::string_view line);

} // namespace platform
