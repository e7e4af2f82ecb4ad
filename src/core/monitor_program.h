// `vpoker MONITOR [DIR]`: the sysop's terminal attached to the session that plays in the door's
// data directory, showing its whole local screen and typing on its local keyboard.
#pragma once

namespace core {

// Runs until the session ends (0), the sysop detaches with Ctrl-] (0) or no session can be
// reached (1, with one line saying why). `directory` null: the working directory.
int RUN_MONITOR(const char* directory);

} // namespace core
