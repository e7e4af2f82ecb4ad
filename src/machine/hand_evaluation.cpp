// The deal, the draw and the evaluators. The evaluators follow the machine's own rules to the
// letter, quirks included: the straight flush runs stop at nine-to-king (ten-to-ace is the royal
// flush), and the group count scans from the twos up and stops at the first four of a kind.
#include "machine/hand_evaluation.h"

#include <cassert>

#include "door/door_info.h"
#include "door/session_end_paths.h"
#include "machine/card_faces.h"
#include "machine/card_generator.h"

namespace machine {

namespace {

// The ten runs of five consecutive ranks, as rank indices, from ace-2-3-4-5 up to
// 10-jack-queen-king-ace. The first nine are also the straight flush runs.
// clang-format off
constexpr int runs[10][5] = {
    {rank::ace,   rank::two,   rank::three, rank::four,  rank::five},
    {rank::two,   rank::three, rank::four,  rank::five,  rank::six},
    {rank::three, rank::four,  rank::five,  rank::six,   rank::seven},
    {rank::four,  rank::five,  rank::six,   rank::seven, rank::eight},
    {rank::five,  rank::six,   rank::seven, rank::eight, rank::nine},
    {rank::six,   rank::seven, rank::eight, rank::nine,  rank::ten},
    {rank::seven, rank::eight, rank::nine,  rank::ten,   rank::jack},
    {rank::eight, rank::nine,  rank::ten,   rank::jack,  rank::queen},
    {rank::nine,  rank::ten,   rank::jack,  rank::queen, rank::king},
    {rank::ten,   rank::jack,  rank::queen, rank::king,  rank::ace},
};
// clang-format on
constexpr int straight_flush_run_count = 9;

// Rows are looked up by their hand, and only the royal flush has a five-coin bonus.
constexpr bool payout_table_is_sound()
{
    int index = 0;
    for (const PayoutRow& row : payout_table) {
        if (static_cast<int>(row.hand) != index++)
            return false;
        if (row.hand != HandClass::royal_flush && row.credits_for_five_coins != 5 * row.credits_per_coin)
            return false;
    }
    return index == static_cast<int>(HandClass::nothing) + 1;
}
static_assert(payout_table_is_sound());

// A set of card codes, one bit per code.
using CodeSet = std::uint64_t;

constexpr CodeSet code_set(const int (&rank_indices)[5], int suit)
{
    CodeSet set = 0;
    for (const int rank_index : rank_indices)
        set |= CodeSet { 1 } << card_code(rank_index, suit);
    return set;
}

// The five codes of each suit's royal flush, and of each suit's nine straight flush runs.
constexpr std::array<CodeSet, suit_count> royal_flush_codes = [] {
    std::array<CodeSet, suit_count> sets {};
    for (int suit = 0; suit < suit_count; ++suit)
        sets[suit] = code_set(runs[9], suit);
    return sets;
}();

constexpr std::array<std::array<CodeSet, straight_flush_run_count>, suit_count> straight_flush_codes = [] {
    std::array<std::array<CodeSet, straight_flush_run_count>, suit_count> sets {};
    for (int suit = 0; suit < suit_count; ++suit) {
        for (int run = 0; run < straight_flush_run_count; ++run)
            sets[suit][run] = code_set(runs[run], suit);
    }
    return sets;
}();

CARD window_card(const HAND& hand, int place)
{
    assert(is_card(hand[place]));
    return hand[place];
}

// The codes of the five window cards. A hand never holds a code twice (the deal throws a
// repeat back), so five of the window cards are among five codes exactly when all five codes
// are in this set.
CodeSet window_codes(const HAND& hand)
{
    CodeSet set = 0;
    for (int place = 0; place < window_count; ++place)
        set |= CodeSet { 1 } << window_card(hand, place);
    return set;
}

bool five_cards_among(CodeSet window_set, CodeSet codes)
{
    return (window_set & codes) == codes;
}

std::array<int, rank_count> count_ranks(const HAND& hand)
{
    std::array<int, rank_count> counts {};
    for (int place = 0; place < window_count; ++place)
        ++counts[rank_index(window_card(hand, place))];
    return counts;
}

bool one_card_of_each(const std::array<int, rank_count>& counts, const int (&run)[5])
{
    for (const int rank_index : run) {
        if (counts[rank_index] != 1)
            return false;
    }
    return true;
}

HandClass classify(const HAND& hand)
{
    if (IS_ROYAL_FLUSH(hand))
        return HandClass::royal_flush;
    if (IS_STRAIGHT_FLUSH(hand))
        return HandClass::straight_flush;
    const int grouping = CLASSIFY_GROUPS(hand);
    if (grouping == groups::four_of_a_kind)
        return HandClass::four_of_a_kind;
    if (grouping == groups::full_house)
        return HandClass::full_house;
    if (IS_FLUSH(hand))
        return HandClass::flush;
    if (IS_STRAIGHT(hand))
        return HandClass::straight;
    switch (grouping) {
    case groups::three_of_a_kind:
        return HandClass::three_of_a_kind;
    case groups::two_pairs:
        return HandClass::two_pairs;
    case groups::jacks_or_better:
        return HandClass::jacks_or_better;
    default:
        return HandClass::nothing;
    }
}

} // namespace

void deal_ten_cards(HAND& hand)
{
    deal_ten_cards(hand, next_random);
}

HeldWindows move_replacements_into_windows(HAND& hand, const HeldWindows& held)
{
    HeldWindows replaced {};
    for (int window = 1; window <= window_count; ++window) {
        if (held[window - 1])
            continue;
        hand[place_of_window(window)] = hand[replacement_place_of_window(window)];
        replaced[window - 1] = true;
    }
    return replaced;
}

void DEAL_HAND(HAND& hand)
{
    deal_ten_cards(hand);
    for (int place = 0; place < window_count; ++place)
        DRAW_CARD(hand[place], place + 1);
}

void REPLACE_UNHELD_CARDS(HAND& hand, const HeldWindows& held)
{
    const HeldWindows replaced = move_replacements_into_windows(hand, held);
    for (int window = 1; window <= window_count; ++window) {
        if (replaced[window - 1])
            DRAW_CARD(hand[place_of_window(window)], window);
    }
}

bool IS_ROYAL_FLUSH(const HAND& hand)
{
    door::end_session_if_ended();
    const CodeSet window_set = window_codes(hand);
    for (const CodeSet codes : royal_flush_codes) {
        if (five_cards_among(window_set, codes))
            return true;
    }
    return false;
}

bool IS_STRAIGHT_FLUSH(const HAND& hand)
{
    door::end_session_if_ended();
    const CodeSet window_set = window_codes(hand);
    for (const auto& suit_runs : straight_flush_codes) {
        for (const CodeSet codes : suit_runs) {
            if (five_cards_among(window_set, codes))
                return true;
        }
    }
    return false;
}

int CLASSIFY_GROUPS(const HAND& hand)
{
    door::end_session_if_ended();
    const std::array<int, rank_count> counts = count_ranks(hand);
    bool four = false;
    bool three = false;
    bool two_pairs = false;
    bool low_pair = false;
    bool high_pair = false;
    for (int rank_index = rank::two; rank_index >= rank::ace; --rank_index) {
        const int count = counts[rank_index];
        if (count == 2) {
            const bool jack_or_better = rank_index <= rank::jack;
            if (!jack_or_better) {
                if (low_pair)
                    two_pairs = true;
                low_pair = true;
            } else if (high_pair) {
                low_pair = true;
                two_pairs = true;
            } else {
                high_pair = true;
            }
        } else if (count == 3) {
            three = true;
        } else if (count == 4) {
            four = true;
            break;
        }
    }
    if (four)
        return groups::four_of_a_kind;
    if (three && (low_pair || high_pair))
        return groups::full_house;
    if (three)
        return groups::three_of_a_kind;
    if ((low_pair && two_pairs) || (high_pair && low_pair))
        return groups::two_pairs;
    if (high_pair)
        return groups::jacks_or_better;
    return groups::nothing;
}

bool IS_FLUSH(const HAND& hand)
{
    door::end_session_if_ended();
    for (int place = 1; place < window_count; ++place) {
        if (suit_of(hand[place]) != suit_of(hand[0]))
            return false;
    }
    return true;
}

bool IS_STRAIGHT(const HAND& hand)
{
    door::end_session_if_ended();
    const std::array<int, rank_count> counts = count_ranks(hand);
    for (const auto& run : runs) {
        if (one_card_of_each(counts, run))
            return true;
    }
    return false;
}

HandEvaluation EVALUATE_HAND(const HAND& hand, int coins)
{
    door::end_session_if_ended();
    const PayoutRow& row = payout_row(classify(hand));
    // The machine multiplies in 16 bits; only the result is widened.
    const auto product
        = coins == 5 ? row.credits_for_five_coins : static_cast<std::int16_t>(coins * row.credits_per_coin);
    if (row.session_flag != nullptr)
        SESSION_HANDS.*row.session_flag = 1;
    return { static_cast<std::int32_t>(product), row.message_code };
}

} // namespace machine
