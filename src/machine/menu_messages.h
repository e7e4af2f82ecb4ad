// The menu line (row 21) and the message line (row 22) inside the bottom of the machine.
#pragma once

#include <cstdint>

namespace machine {

// How SHOW_MENU_MESSAGE treats the two lines before it draws.
namespace show_mode {
inline constexpr std::int16_t over_message_line = 0; // draws without blanking
inline constexpr std::int16_t blank_menu_line = 1;
inline constexpr std::int16_t blank_message_line = 2;
} // namespace show_mode

// What SHOW_MENU_MESSAGE draws: a menu on the menu line, or on the message line a winning hand,
// a refusal or the end-of-money notice.
namespace message {
inline constexpr std::int16_t none = 0;
inline constexpr std::int16_t main_menu = 1;
inline constexpr std::int16_t royal_flush = 6;
inline constexpr std::int16_t straight_flush = 7;
inline constexpr std::int16_t straight = 8;
inline constexpr std::int16_t four_of_a_kind = 9;
inline constexpr std::int16_t full_house = 10;
inline constexpr std::int16_t three_of_a_kind = 11;
inline constexpr std::int16_t two_pairs = 12;
inline constexpr std::int16_t jacks_or_better = 13;
inline constexpr std::int16_t flush = 14;
inline constexpr std::int16_t hold_menu = 16;
inline constexpr std::int16_t betting_menu = 17;
inline constexpr std::int16_t no_credits_to_play = 100;
inline constexpr std::int16_t no_credits_to_redeem = 101;
inline constexpr std::int16_t no_money_in_bankroll = 102;
inline constexpr std::int16_t nothing_deposited = 103;
inline constexpr std::int16_t out_of_money = 104;
} // namespace message

// Draws `code` after what `mode` blanks; returns after the code's pause.
void SHOW_MENU_MESSAGE(std::int16_t mode, std::int16_t code);

} // namespace machine
