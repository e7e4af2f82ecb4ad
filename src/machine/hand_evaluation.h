// The deal, the draw, and the recognition and payout of winning hands. The deal settles the
// whole round at once: ten distinct cards, five shown and five face down, one for each window.
#pragma once

#include <array>
#include <cstdint>

#include "machine/cards.h"
#include "machine/menu_messages.h"

namespace machine {

// Windows 1 to 5 at indices 0 to 4.
using HeldWindows = std::array<bool, window_count>;

// The card that a generator output r (0 to 32767) stands for: (r * 52) / 32768, in 32 bits.
constexpr CARD card_from_random(int random_number)
{
    return static_cast<CARD>((static_cast<std::int32_t>(random_number) * deck_size) / 32768);
}

// Fills all ten places with distinct codes taken from `next_random_number` (which yields 0 to
// 32767), in place order; a card already in the hand is thrown back and drawn again.
template<typename NextRandom> void deal_ten_cards(HAND& hand, NextRandom&& next_random_number)
{
    hand.fill(empty_place);
    int next = 0;
    while (hand[hand_places - 1] == empty_place) {
        const CARD card = card_from_random(next_random_number());
        bool present = false;
        for (const CARD place : hand)
            present = present || place == card;
        if (!present)
            hand[next++] = card;
    }
}

// The same from the run's generator.
void deal_ten_cards(HAND& hand);

// Moves place w + 4 into window w for every window that is not held; places 5 to 9 stay as
// they are. Returns the windows that received a new card; nothing is shown (the draw below
// shows them).
HeldWindows move_replacements_into_windows(HAND& hand, const HeldWindows& held);

// Deals and shows the five window cards.
void DEAL_HAND(HAND& hand);
// Draws: the unheld windows take their replacement and are shown again.
void REPLACE_UNHELD_CARDS(HAND& hand, const HeldWindows& held);

// The evaluators read places 0 to 4 only. Each ends the session first when it has been ended.
bool IS_ROYAL_FLUSH(const HAND& hand);
bool IS_STRAIGHT_FLUSH(const HAND& hand);
// What CLASSIFY_GROUPS finds among the five window cards.
namespace groups {
inline constexpr int nothing = 0; // a single pair of twos to tens included
inline constexpr int jacks_or_better = 1; // one pair of jacks, queens, kings or aces
inline constexpr int two_pairs = 2;
inline constexpr int three_of_a_kind = 3;
inline constexpr int full_house = 4;
inline constexpr int four_of_a_kind = 5;
} // namespace groups
int CLASSIFY_GROUPS(const HAND& hand);
bool IS_FLUSH(const HAND& hand);
bool IS_STRAIGHT(const HAND& hand);

struct HandEvaluation {
    std::int32_t payout = 0; // credits
    int message_code = message::none; // message::royal_flush to message::flush for a winning hand
};

// Pays the hand for `coins` (1 to 5) coins and credits bet and notes a royal flush, straight
// flush or four of a kind in SESSION_HANDS.
HandEvaluation EVALUATE_HAND(const HAND& hand, int coins);

// The payout table, one row per hand from the best down.
enum class HandClass {
    royal_flush,
    straight_flush,
    four_of_a_kind,
    full_house,
    flush,
    straight,
    three_of_a_kind,
    two_pairs,
    jacks_or_better,
    nothing,
};

struct PayoutRow {
    HandClass hand;
    std::int16_t credits_per_coin;
    std::int16_t credits_for_five_coins;
    int message_code; // a code of SHOW_MENU_MESSAGE
    std::uint16_t SESSION_HANDS_FLAGS::*session_flag; // null when the hand is not recorded
};

// clang-format off
inline constexpr PayoutRow payout_table[] = {
    {HandClass::royal_flush,     250, 4000, message::royal_flush,     &SESSION_HANDS_FLAGS::royal_flush},
    {HandClass::straight_flush,   50,  250, message::straight_flush,  &SESSION_HANDS_FLAGS::straight_flush},
    {HandClass::four_of_a_kind,   25,  125, message::four_of_a_kind,  &SESSION_HANDS_FLAGS::four_of_a_kind},
    {HandClass::full_house,        8,   40, message::full_house,      nullptr},
    {HandClass::flush,             5,   25, message::flush,           nullptr},
    {HandClass::straight,          4,   20, message::straight,        nullptr},
    {HandClass::three_of_a_kind,   3,   15, message::three_of_a_kind, nullptr},
    {HandClass::two_pairs,         2,   10, message::two_pairs,       nullptr},
    {HandClass::jacks_or_better,   1,    5, message::jacks_or_better, nullptr},
    {HandClass::nothing,           0,    0, message::none,            nullptr},
};
// clang-format on

constexpr const PayoutRow& payout_row(HandClass hand)
{
    return payout_table[static_cast<int>(hand)];
}

} // namespace machine
