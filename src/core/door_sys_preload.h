// The game's own DOOR.SYS reader, used when the door configuration file asks for it: it fills
// the caller's part of DOOR_INFO before the door is opened.
#pragma once

namespace door {
struct DOOR_INFO;
}

namespace core {

class DosTextReader;

// What the lines said of the caller: a file without a caller's name or without the time left
// cannot describe a caller (an empty file, or another kind of drop file read as DOOR.SYS).
struct DoorSysReading {
    bool caller_named = false;
    bool time_left_given = false;
    bool describes_a_caller() const { return caller_named && time_left_given; }
};

// Ends the program itself when the drop file is missing, cannot be opened, has the shape of
// another kind of drop file or describes no caller.
void READ_NEW_DOOR_SYS();
// Stores the lines the game uses in the record.
DoorSysReading read_door_sys_lines(DosTextReader& reader, door::DOOR_INFO& info);

} // namespace core
