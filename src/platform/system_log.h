// The system's log, for the sysop's word on a run that ended early when no --log file was
// named, and for every line a --log file could not take: one line under the ident "vpoker" and
// the user facility, so that `journalctl -t vpoker` shows it. Never standard error, which under
// a BBS is the caller's line.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

struct SystemLog {
    // Told of every line as it is sent, for tests that read what the sysop is told.
    std::function<void(std::string_view line)> on_line;
};
SystemLog& system_log();

void write_system_log(std::string_view line);

} // namespace platform
