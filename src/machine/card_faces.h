#pragma once
namespace machine { void DRAW_CARD(int code, int window); }
