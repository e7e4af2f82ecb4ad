// The sysop's status line on the two bottom rows of the local screen, and the sysop's keys.
#pragma once

#include <cstdint>

namespace door {

enum STATUS_VIEW : std::uint16_t {
    SV_CALLER = 1,
    SV_KEY_HELP = 2,
    SV_PORT_STATUS = 3,
    SV_NEXT_FLAG = 5,
    SV_BLANK = 6,
};

inline std::uint16_t status_view = SV_CALLER;

int SYSOP_KEY(std::uint16_t key);
void DRAW_STATUS_LINE();
void REFRESH_STATUS_LINE();
void BLANK_STATUS_LINE();

} // namespace door
