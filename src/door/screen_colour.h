// A colour of the door's screens as two sequences, the one sent when the caller's terminal shows
// colour and the one sent when it does not, and the choice between them by DOOR_INFO's colour.
#pragma once

#include <string_view>

#include "door/door_info.h"
#include "platform/ansi_sequences.h"

namespace door {

struct ScreenColour {
    std::string_view colour_form;
    std::string_view plain_form;
};

// What every screen of the door leaves behind it: the default colours on black.
inline constexpr std::string_view LEAVING_COLOUR
    = platform::ansi::sgr<platform::ansi::RESET, platform::ansi::background(platform::COLOUR_BLACK)>;
// Black behind what follows, the foreground left as it is.
inline constexpr std::string_view BLACK_BACKGROUND
    = platform::ansi::sgr<platform::ansi::background(platform::COLOUR_BLACK)>;

// The caller's terminal shows colour.
inline bool caller_sees_colour()
{
    return door_info.colour != 0;
}

// The sequence of the caller's form: the colour form when the caller's terminal shows colour.
inline std::string_view in_callers_form(const ScreenColour& colour)
{
    return caller_sees_colour() ? colour.colour_form : colour.plain_form;
}

} // namespace door
