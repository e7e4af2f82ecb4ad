// The game's own DOOR.SYS reader, used when the door configuration file asks for it: it fills
// the caller's part of DOOR_INFO before the door is opened.
#pragma once

namespace core {

// Ends the program itself when the drop file is missing or cannot be opened.
void READ_NEW_DOOR_SYS();

} // namespace core
