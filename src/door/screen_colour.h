// A colour of the door's screens as two sequences, the one sent when the caller's terminal shows
// colour and the one sent when it does not, and the choice between them by DOOR_INFO's colour.
#pragma once

#include <string_view>

#include "door/door_info.h"

namespace door {

struct ScreenColour {
    std::string_view colour_form;
    std::string_view plain_form;
};

// The sequence of the caller's form: the colour form when the caller's terminal shows colour.
inline std::string_view in_callers_form(const ScreenColour& colour)
{
    return door_info.colour != 0 ? colour.colour_form : colour.plain_form;
}

} // namespace door
