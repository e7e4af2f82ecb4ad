// The game's own DOOR.SYS reader, used when the door configuration file asks for it: it fills
// the caller's part of DOOR_INFO before the door is opened.
#pragma once

#include "door/drop_file_shape.h"

#include <string>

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

// What the game's reading of DOOR.SYS found, outcome apart: READ_NEW_DOOR_SYS (start_files.h)
// ends the run on anything but READ, the sysop's check only reports it.
enum class DoorSysPreloadOutcome {
    READ,
    MISSING, // no regular file at the path
    UNREADABLE, // there, but it cannot be opened or read
    OTHER_KIND, // the text has the shape of another kind of drop file (see `shape`)
    NO_CALLER, // no caller's name, or no time left
};
struct DoorSysPreload {
    DoorSysPreloadOutcome outcome = DoorSysPreloadOutcome::READ;
    door::DropFileShape shape = door::DropFileShape::UNKNOWN;
    std::string problem; // the system's reason for MISSING and UNREADABLE
    DoorSysReading reading;
};
// Reads the file at the path into the record; changes nothing else.
DoorSysPreload read_door_sys_preload(const char* path, door::DOOR_INFO& info);

// Stores the lines the game uses in the record.
DoorSysReading read_door_sys_lines(DosTextReader& reader, door::DOOR_INFO& info);

} // namespace core
