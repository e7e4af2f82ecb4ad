// What kind of drop file a text looks like, whatever its name says: a BBS that was told one
// kind and writes another (a DOOR32.SYS named where DOOR.SYS is expected) is told apart by
// the file's shape, so the sysop can be told which kind was found.
#pragma once

#include <string_view>

namespace door {

enum class DropFileShape {
    EMPTY, // no line with anything on it
    DOOR_SYS, // line 1 is a COM port, "COM0:" to "COM9:" (the colon is optional)
    DOOR32_SYS, // line 1 a comm type 0 to 2, lines 2 and 3 numbers, at most a dozen lines
    UNKNOWN,
};

DropFileShape drop_file_shape(std::string_view text);
// The kind's own name ("DOOR.SYS", "DOOR32.SYS"), or "empty" or "unknown".
std::string_view drop_file_shape_name(DropFileShape shape);

} // namespace door
