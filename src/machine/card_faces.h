// Card faces: DRAW_CARD turns a card face up in one of the five windows of the machine screen.
#pragma once
namespace machine {
void DRAW_CARD(int code, int window);
}
