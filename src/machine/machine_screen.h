// The poker machine's screen: the green cabinet with its card tray, HOLD buttons, panels,
// sign and DEAL button, and the small operations that rewrite single fields of it.
#pragma once

#include <cstdint>

namespace machine {

// The whole screen with the cards face down, every button unlit and the panels empty.
void DRAW_MACHINE();
void DRAW_BANKROLL();
void DRAW_DEPOSITED(int count);
void DRAW_CREDITS(std::int32_t credits);
void DRAW_DEAL_BUTTON(int lit);
void DRAW_HOLD_BUTTON(int held, int button);

} // namespace machine
