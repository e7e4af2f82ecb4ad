// GENERIC.SYS, line by line. It gives no name, city or speed.
#pragma once

#include "door/text_drop_lines.h"

namespace door {

// clang-format off
inline constexpr LineRule GENERIC_SYS_LINES[] = {
    //  lines    read as                     width  goes to
    {  1,  1, LineRead::NOT_USED },
    {  2,  2, LineRead::COM_LINE_OR_LOCAL,   5 },                             // COM0 is local; line 3 still follows
    {  3,  3, LineRead::NUMBER,              5, LineField::MINUTES_GRANTED },
};
// clang-format on
static_assert(lines_in_order(GENERIC_SYS_LINES));

} // namespace door
