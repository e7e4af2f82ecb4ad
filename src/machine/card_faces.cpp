#include "machine/card_faces.h"

namespace machine {

// Filled in by the card-face drawing.
void DRAW_CARD(int, int) { }

} // namespace machine
