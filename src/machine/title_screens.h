// The title screen that opens every session and the three instruction pages of the menu.
#pragma once

namespace machine {

void SHOW_TITLE();
void SHOW_INSTRUCTIONS();
void SHOW_PAYOFFS();
void SHOW_TOURNAMENT_RULES();

} // namespace machine
