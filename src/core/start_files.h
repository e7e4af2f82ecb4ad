// The files a play session reads before the door opens, read as the session reads them:
// door.cfg, and DOOR.SYS when door.cfg asks the game to read it itself. The readers
// (game_config.h, door_sys_preload.h) only say what they found; here a failure is noted in the
// sysop's words (early_end_reasons.h) and ends the run.
#pragma once

#include <cstdint>

namespace core {

// Fills game_cfg; ends the program itself when the file is missing or cannot be opened.
std::int16_t READ_GAME_CFG(const char* path);
// Ends the program itself when the drop file is missing, cannot be opened, has the shape of
// another kind of drop file or describes no caller.
void READ_NEW_DOOR_SYS();

} // namespace core
