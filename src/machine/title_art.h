// The title screen's art: the two arched words of the large VORLANE POKER title and the two
// fans of five cards that flank it.
#pragma once

#include "platform/cp437.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace machine {

using platform::literals::operator""_cp437;

// The large title from row 6, column 22. VORLANE arches over rows 6 to 10 in double lines,
// POKER arches over rows 10 to 14 in single lines, nested under it: the two words share row 10,
// where V and E of the first word end and K of the second begins. The middle of rows 14 and 15
// stays free for the version line. The spaces before and after a row's characters are not drawn.
inline constexpr int TITLE_LETTERS_TOP_ROW = 6;
inline constexpr int TITLE_LETTERS_LEFT_COLUMN = 22;
// clang-format off
inline constexpr auto TITLE_LETTER_ROWS = std::array {
    "            ╔══╗ ║    ╔═══╗           "_cp437, // row 6
    "      ╔═══╗ ╠═╦╝ ║    ╠═══╣ ╔╗  ║     "_cp437,
    "║   ║ ║   ║ ║ ╚═ ╚═══ ║   ║ ║╚╗ ║ ╔═══"_cp437,
    "╚╗ ╔╝ ╚═══╝                 ║ ╚═╝ ╠══ "_cp437,
    " ╚═╝              │ ┌─┘           ╚═══"_cp437, // row 10
    "            ┌───┐ ├─┴┐  ┌───          "_cp437,
    "       ┌──┐ │   │ │  └─ ├──  ┌──┐     "_cp437,
    "       ├──┘ └───┘       └─── ├─┬┘     "_cp437,
    "       │                     │ └─     "_cp437, // row 14
};
// clang-format on
inline constexpr int TITLE_LETTERS_WIDTH = static_cast<int>(decltype(TITLE_LETTER_ROWS)::value_type::size());
static_assert(TITLE_LETTERS_LEFT_COLUMN + TITLE_LETTERS_WIDTH - 1 == 59);

// A card of a fan: a white box 7 columns wide and 5 rows high.
inline constexpr int FAN_CARD_WIDTH = 7;
inline constexpr int FAN_CARD_HEIGHT = 5;
inline constexpr auto FAN_CARD_ROWS = std::array {
    "┌─────┐"_cp437,
    "│     │"_cp437,
    "│     │"_cp437,
    "│     │"_cp437,
    "└─────┘"_cp437,
};
static_assert(decltype(FAN_CARD_ROWS)::value_type::size() == FAN_CARD_WIDTH);
static_assert(FAN_CARD_ROWS.size() == FAN_CARD_HEIGHT);

inline constexpr auto FAN_PIP = "■"_cp437;

enum class FanSide { left, right };
enum class PipColour { red, black };

struct FanCard {
    FanSide side;
    int top_row;
    int left_column;
    std::string_view rank;
    PipColour colour; // in the colour form; the plain form shows every rank in black
};

// Back card to front card within each fan. Each card lies one row lower than the one behind it
// and four columns further towards the middle, so the cards behind show their outer corner.
// clang-format off
inline constexpr FanCard FAN_CARDS[] = {
    { FanSide::left,  8,  3,  "10", PipColour::red },
    { FanSide::left,  9,  7,  "J",  PipColour::black },
    { FanSide::left,  10, 11, "Q",  PipColour::red },
    { FanSide::left,  11, 15, "K",  PipColour::black },
    { FanSide::left,  12, 19, "A",  PipColour::red },
    { FanSide::right, 8,  73, "10", PipColour::black },
    { FanSide::right, 9,  69, "J",  PipColour::red },
    { FanSide::right, 10, 65, "Q",  PipColour::black },
    { FanSide::right, 11, 61, "K",  PipColour::red },
    { FanSide::right, 12, 57, "A",  PipColour::black },
};
// clang-format on
inline constexpr std::size_t CARDS_PER_FAN = 5;
static_assert(std::size(FAN_CARDS) == 2 * CARDS_PER_FAN);

} // namespace machine
