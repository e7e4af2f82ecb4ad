// Telling DOOR.SYS from DOOR32.SYS by the first lines of the text.
#include "door/drop_file_shape.h"

#include "door/text_drop_lines.h"

#include <algorithm>
#include <cstddef>

namespace door {

namespace {

// DOOR32.SYS has eleven lines; some BBSes end it with an empty one.
constexpr std::size_t MOST_DOOR32_SYS_LINES = 12;

bool is_number(std::string_view line)
{
    // One leading minus is allowed, so "-1" passes, while a lone "-" is left empty and fails
    // below. The value's range is not checked.
    if (!line.empty() && line.front() == '-')
        line.remove_prefix(1);
    return !line.empty()
        && std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return line;
}

bool is_com_line(std::string_view line)
{
    // The length test comes first so that line[3] exists. "COM1" and "COM1:" pass; "COM10" has the
    // right length but fails on its fifth character.
    if (line.size() < 4 || line.size() > 5 || line.substr(0, 3) != "COM" || line[3] < '0' || line[3] > '9')
        return false;
    return line.size() == 4 || line[4] == ':';
}

bool is_door32_sys(const DropFileLines& lines)
{
    // Lines count from 1, so used is also the number of the last line. Blank lines at the end are
    // dropped from the count, but blank ones in between still count towards the twelve.
    std::size_t used = lines.lines.size();
    while (used > 0 && trimmed(lines.line(used)).empty())
        --used;
    const std::string_view comm_type = trimmed(lines.line(1));
    return used <= MOST_DOOR32_SYS_LINES && comm_type.size() == 1 && comm_type[0] >= '0'
        && comm_type[0] <= '2' && is_number(trimmed(lines.line(2))) && is_number(trimmed(lines.line(3)));
}

} // namespace

DropFileShape drop_file_shape(std::string_view text)
{
    const DropFileLines lines = cut_drop_file_lines(text);
    // Lines holding just spaces and carriage returns count as blank, so such a text is EMPTY, not
    // UNKNOWN.
    const bool anything = std::any_of(
        lines.lines.begin(), lines.lines.end(), [](std::string_view line) { return !trimmed(line).empty(); });
    if (!anything)
        return DropFileShape::EMPTY;
    if (is_com_line(trimmed(lines.line(1))))
        return DropFileShape::DOOR_SYS;
    if (is_door32_sys(lines))
        return DropFileShape::DOOR32_SYS;
    return DropFileShape::UNKNOWN;
}

std::string_view drop_file_shape_name(DropFileShape shape)
{
    switch (shape) {
    case DropFileShape::EMPTY:
        return "empty";
    case DropFileShape::DOOR_SYS:
        return "DOOR.SYS";
    case DropFileShape::DOOR32_SYS:
        return "DOOR32.SYS";
    case DropFileShape::UNKNOWN:
        // Leaves the switch for the return below, which also serves a value outside the enum.
        break;
    }
    return "unknown";
}

} // namespace door
