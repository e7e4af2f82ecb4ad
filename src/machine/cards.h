// The machine's card code and hand, and the session's record of the big hands it has paid.
// A card is one code 0 to 51; its rank and suit are fixed by the code alone.
#pragma once

#include "platform/process_state.h"
#include <array>
#include <cstdint>

namespace machine {

// rank index = code / 4, ace (0) down to two (12); suit = code % 4: spades, clubs, diamonds,
// hearts. Code 0 is the ace of spades, 51 the two of hearts.
using CARD = std::int16_t;

inline constexpr int deck_size = 52;
inline constexpr int rank_count = 13;
inline constexpr int suit_count = 4;

// Marks a place that the deal has not filled yet; never shown and never evaluated.
inline constexpr CARD empty_place = 100;

namespace rank {
inline constexpr int ace = 0;
inline constexpr int king = 1;
inline constexpr int queen = 2;
inline constexpr int jack = 3;
inline constexpr int ten = 4;
inline constexpr int nine = 5;
inline constexpr int eight = 6;
inline constexpr int seven = 7;
inline constexpr int six = 8;
inline constexpr int five = 9;
inline constexpr int four = 10;
inline constexpr int three = 11;
inline constexpr int two = 12;
} // namespace rank

namespace suit {
inline constexpr int spades = 0;
inline constexpr int clubs = 1;
inline constexpr int diamonds = 2;
inline constexpr int hearts = 3;
} // namespace suit

constexpr int rank_index(CARD code)
{
    return code / 4;
}
constexpr int suit_of(CARD code)
{
    return code % 4;
}
constexpr CARD card_code(int rank_index, int suit)
{
    return static_cast<CARD>(rank_index * 4 + suit);
}
constexpr bool is_card(CARD code)
{
    return code >= 0 && code < deck_size;
}

// Places 0 to 4 are the cards in windows 1 to 5; place w + 4 is the face-down card that
// replaces window w at the draw.
inline constexpr int hand_places = 10;
inline constexpr int window_count = 5;
using HAND = std::array<CARD, hand_places>;

constexpr int place_of_window(int window)
{
    return window - 1;
}
constexpr int replacement_place_of_window(int window)
{
    return window + 4;
}

// Which of the three big hands the machine has paid in this session. Each flag is 0 or 1 and,
// once set, stays 1 until the process ends; the score file reads them at the end of the session.
struct SESSION_HANDS_FLAGS {
    std::uint16_t royal_flush = 0;
    std::uint16_t straight_flush = 0;
    std::uint16_t four_of_a_kind = 0;
};

inline platform::ProcessState<SESSION_HANDS_FLAGS> SESSION_HANDS_state { platform::ResetStage::session };
inline constinit SESSION_HANDS_FLAGS& SESSION_HANDS = SESSION_HANDS_state.get();

} // namespace machine
