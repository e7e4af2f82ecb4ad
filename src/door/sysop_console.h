// The sysop's status line on the two bottom rows of the local screen, and the sysop's keys.
// The status line shows the caller, a list of the sysop's keys or the state of the line; the
// keys give chat, a command shell, the end of the door, the local display and the BBS's
// toggles that PCBOARD.SYS carries back.
#pragma once

#include "platform/process_state.h"
#include <cstddef>
#include <cstdint>

namespace door {

enum STATUS_VIEW : std::uint16_t {
    SV_CALLER = 1,
    SV_KEY_HELP = 2,
    SV_PORT_STATUS = 3,
    SV_NEXT_FLAG = 5,
    SV_BLANK = 6,
};

// Which view the status line shows; any value not in STATUS_VIEW is drawn as SV_CALLER.
inline platform::ProcessState<std::uint16_t> status_view_state { platform::ResetStage::session, SV_CALLER };
inline constinit std::uint16_t& status_view = status_view_state.get();

// Set when the sysop's chat or command shell ends, or the local display comes back on: the
// caller's screen was cleared (or the sysop's copy lost), and the game, which alone knows what
// its screen holds, draws it again. The game reads and clears it with
// take_caller_screen_lost(); the door layer never calls up into the game.
inline platform::ProcessState<bool> caller_screen_lost_state { platform::ResetStage::records, false };
inline constinit bool& caller_screen_lost = caller_screen_lost_state.get();
bool take_caller_screen_lost();

// Acts on a local key without a character (scan code x 256); 1 when the key was the sysop's,
// 0 when it belongs to the game.
int SYSOP_KEY(std::uint16_t key);

// Draws status_view on lines 24 and 25 and leaves status_line_busy set for its caller to clear.
void DRAW_STATUS_LINE();
// Back to the caller view, unless a draw is in progress or the local display is off; always
// clears the timer's minute flag.
void REFRESH_STATUS_LINE();
// Blanks both lines without changing status_view.
void BLANK_STATUS_LINE();

// The opposite of the flag. When a drop image is held, the new state is written into it at
// the offset as "-1" (on) or " 0" (off), as PCBOARD.SYS keeps its toggles.
bool TOGGLE_DROP_FLAG(bool flag, std::size_t image_offset);

} // namespace door
