// The game's own DOOR.SYS reader, used when the door configuration file asks for it: it fills
// the caller's part of DOOR_INFO before the door is opened.
#pragma once

namespace door {
struct DOOR_INFO;
}

namespace core {

class DosTextReader;

// Ends the program itself when the drop file is missing or cannot be opened.
void READ_NEW_DOOR_SYS();
// Stores the lines the game uses in the record.
void read_door_sys_lines(DosTextReader& reader, door::DOOR_INFO& info);

} // namespace core
