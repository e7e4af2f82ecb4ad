// The deck, the deal and draw, the evaluators and the payouts of the poker machine.
#include "machine/hand_evaluation.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "door/door_info.h"
#include "machine/card_generator.h"
#include "machine/cards.h"
#include "support/scratch_directory.h"

namespace machine {
namespace {

// "AS KH TD 9C 2H": rank A K Q J T 9..2, suit S C D H. Places 5 to 9 stay empty.
HAND hand_of(std::string_view text)
{
    // A letter's position in its string is its index, so the order here must agree with the rank
    // and suit numbers that card_code takes. The text may use only these letters.
    constexpr std::string_view rank_letters = "AKQJT98765432";
    constexpr std::string_view suit_letters = "SCDH";
    HAND hand;
    // All ten places are filled first, so the places the text does not reach hold the empty mark
    // and not leftover memory.
    hand.fill(empty_place);
    int place = 0;
    // Each card takes three characters, two letters and a space. The i + 1 test keeps the suit
    // letter inside the text: for "AS KH", five characters long, i is 0 and 3, and 6 ends the
    // loop.
    for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
        const auto rank_index = static_cast<int>(rank_letters.find(text[i]));
        const auto suit = static_cast<int>(suit_letters.find(text[i + 1]));
        // "TD" gives rank 4 and suit 2, which is code 4 * 4 + 2 = 18.
        hand[place++] = card_code(rank_index, suit);
    }
    return hand;
}

class HandEvaluationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The evaluation writes to these shared marks and leaves them set, so they are cleared
        // before and after a test to keep one test's winning hand out of the next.
        SESSION_HANDS = {};
        // With this flag set, an evaluator ends the whole process, so it has to be off before any
        // hand is evaluated.
        door::door_info.session_ended = false;
    }
    void TearDown() override { SESSION_HANDS = {}; }
};

// ---- Card codes ----

TEST(CardCodeTest, RankAndSuitFollowTheCode)
{
    // Codes run through the four suits of one rank before the next rank: 0 to 3 are the aces, 16 =
    // 4 * 4 + 0 is the ten of spades, and 51 = 12 * 4 + 3 is the two of hearts.
    EXPECT_EQ(rank_index(0), rank::ace);
    EXPECT_EQ(suit_of(0), suit::spades);
    EXPECT_EQ(rank_index(3), rank::ace);
    EXPECT_EQ(suit_of(3), suit::hearts);
    EXPECT_EQ(rank_index(16), rank::ten);
    EXPECT_EQ(suit_of(16), suit::spades);
    EXPECT_EQ(rank_index(51), rank::two);
    EXPECT_EQ(suit_of(51), suit::hearts);
    EXPECT_EQ(card_code(rank::jack, suit::diamonds), 14);
    EXPECT_FALSE(is_card(empty_place));
}

// ---- Every five-card hand ----

TEST_F(HandEvaluationTest, EveryFiveCardHandIsCountedInItsPublishedClass)
{
    // The number of ways to choose 5 cards out of 52.
    constexpr long total_hands = 2'598'960;
    const std::map<int, long> published = {
        { 6, 4 }, // royal flush
        { 7, 36 }, // straight flush
        { 9, 624 }, // four of a kind
        { 10, 3'744 }, // full house
        { 14, 5'108 }, // flush
        { 8, 10'200 }, // straight
        { 11, 54'912 }, // three of a kind
        { 12, 123'552 }, // two pairs
        { 13, 4 * 84'480 }, // one pair of jacks, queens, kings or aces
    };
    // The listed classes add up to 536,100 hands, which leaves 2,598,960 - 536,100 = 2,062,860
    // that must win nothing, the low pairs among them.
    long winning_hands = 0;
    for (const auto& [message, count] : published)
        winning_hands += count;

    // Indexed by message code; the payout per coin of each class must not vary either.
    std::array<long, 15> counts {};
    std::array<std::int32_t, 15> payout_per_message {};
    // No payout is negative, so -1 marks a class that has not been met yet; its first hand then
    // sets the payout the others must match.
    payout_per_message.fill(-1);
    bool payouts_consistent = true;

    HAND hand;
    hand.fill(empty_place);
    // Each inner loop starts one above the card outside it, so every set of five cards comes up
    // once, in ascending order. Other orders are left to the permutation test below.
    for (CARD a = 0; a < deck_size; ++a) {
        hand[0] = a;
        for (CARD b = a + 1; b < deck_size; ++b) {
            hand[1] = b;
            for (CARD c = b + 1; c < deck_size; ++c) {
                hand[2] = c;
                for (CARD d = c + 1; d < deck_size; ++d) {
                    hand[3] = d;
                    for (CARD e = d + 1; e < deck_size; ++e) {
                        hand[4] = e;
                        const HandEvaluation result = EVALUATE_HAND(hand, 1);
                        const int message = result.message_code;
                        // The code is checked before it is used as an index into the two arrays of
                        // 15. Returning at once also avoids a failure for each of millions of
                        // hands.
                        if (message != message::none && (message < 6 || message > 14)) {
                            ADD_FAILURE() << "message " << message;
                            return;
                        }
                        ++counts[message];
                        // The first hand of a class supplies the reference payout; the comparison
                        // that follows then holds trivially for that hand.
                        if (payout_per_message[message] < 0)
                            payout_per_message[message] = result.payout;
                        payouts_consistent
                            = payouts_consistent && payout_per_message[message] == result.payout;
                    }
                }
            }
        }
    }

    for (const auto& [message, count] : published)
        EXPECT_EQ(counts[message], count) << "message " << message;
    EXPECT_EQ(counts[message::none], total_hands - winning_hands);
    EXPECT_TRUE(payouts_consistent);
    EXPECT_EQ(payout_per_message[message::none], 0);
    // These are payouts for a single coin, so the royal flush pays 250 here, without its five-coin
    // bonus.
    EXPECT_EQ(payout_per_message[6], 250);
    EXPECT_EQ(payout_per_message[13], 1);
}

// ---- Particular hands ----

struct HandCase {
    std::string_view cards;
    int coins;
    // The whole payout for the coins played, not the rate per coin: a straight pays 4 for each
    // coin, so two coins give 8.
    std::int32_t payout;
    // The winning class's code, or message::none when the payout is 0.
    int message_code;
};

// clang-format off
constexpr HandCase hand_cases[] = {
    // Straights, the ace low and high; nothing wraps round.
    {"AS 2C 3D 4H 5S", 1, 4,    8},
    {"AH 2H 3H 4H 5H", 1, 50,   7},
    {"9D TD JD QD KD", 1, 50,   7},
    {"TC JC QC KC AC", 1, 250,  6},
    {"TS JH QC KD AS", 1, 4,    8},
    {"6C 2D 5H 3S 4S", 2, 8,    8},
    {"QS KC AD 2H 3S", 1, 0,    message::none},
    {"QS KS AS 2S 3S", 1, 5,    14},
    {"KH AH 2H 3H 4H", 1, 5,    14},
    // The royal flush's five-coin bonus.
    {"AS KS QS JS TS", 5, 4000, 6},
    {"AS KS QS JS TS", 4, 1000, 6},
    {"AD KD QD JD TD", 3, 750,  6},
    {"8S 9S TS JS QS", 5, 250,  7},
    // Groups.
    {"TS TH 2C 5D 9S", 1, 0,    message::none},
    {"2S 2H 7C 9D KS", 5, 0,    message::none},
    {"JS JH 2C 5D 9S", 1, 1,    13},
    {"AS AH 2C 5D 9S", 3, 3,    13},
    {"2S 2H 3C 3D 9S", 1, 2,    12},
    {"JS JH 2C 2D 9S", 1, 2,    12},
    {"AS AH KC KD 9S", 2, 4,    12},
    {"7S 7H 7C 3D 9S", 1, 3,    11},
    {"AS AH AC 3D 9S", 1, 3,    11},
    {"2S 2H 2C KD KS", 1, 8,    10},
    {"KS KH KC 2D 2S", 1, 8,    10},
    {"QS QH QC AD AS", 4, 32,   10},
    {"2S 2H 2C 2D KS", 1, 25,   9},
    {"AS AH AC AD 2S", 5, 125,  9},
    {"3C 7C 9C JC KC", 5, 25,   14},
    {"AS KH QC JD 9S", 1, 0,    message::none},
};
// clang-format on

TEST_F(HandEvaluationTest, ParticularHandsPayAndNameTheirClass)
{
    for (const HandCase& test_case : hand_cases) {
        const HandEvaluation result = EVALUATE_HAND(hand_of(test_case.cards), test_case.coins);
        EXPECT_EQ(result.payout, test_case.payout) << test_case.cards << " x" << test_case.coins;
        EXPECT_EQ(result.message_code, test_case.message_code) << test_case.cards;
    }
}

TEST_F(HandEvaluationTest, TheOrderOfTheFiveCardsDoesNotMatter)
{
    for (const HandCase& test_case : hand_cases) {
        HAND hand = hand_of(test_case.cards);
        // next_permutation stops after the last order in ascending sequence, so it reaches all 120
        // orders only from a sorted start. Only the five windows are sorted; the empty places stay
        // behind them.
        std::sort(hand.begin(), hand.begin() + window_count);
        // The check comes before the step, so the sorted order itself is tested too.
        do {
            const HandEvaluation result = EVALUATE_HAND(hand, test_case.coins);
            // An assertion ends the test at the first wrong order, where an expectation could
            // report the same hand 120 times.
            ASSERT_EQ(result.payout, test_case.payout) << test_case.cards;
            ASSERT_EQ(result.message_code, test_case.message_code) << test_case.cards;
        } while (std::next_permutation(hand.begin(), hand.begin() + window_count));
    }
}

TEST_F(HandEvaluationTest, EvaluatorsReportTheirOwnHandsOnly)
{
    // The evaluators overlap: a royal flush also counts as a flush and as a straight. Choosing one
    // class for the hand is therefore up to EVALUATE_HAND, and the hand table above expects code 6
    // for it.
    const HAND royal = hand_of("AS KS QS JS TS");
    EXPECT_TRUE(IS_ROYAL_FLUSH(royal));
    EXPECT_FALSE(IS_STRAIGHT_FLUSH(royal)); // ten to ace is not among the straight flush runs
    EXPECT_TRUE(IS_FLUSH(royal));
    EXPECT_TRUE(IS_STRAIGHT(royal));
    EXPECT_EQ(CLASSIFY_GROUPS(royal), 0);

    // Here the ace counts low, and it is given last to show that the run is found without sorted
    // cards.
    const HAND wheel = hand_of("5H 4H 3H 2H AH");
    EXPECT_FALSE(IS_ROYAL_FLUSH(wheel));
    EXPECT_TRUE(IS_STRAIGHT_FLUSH(wheel));
    EXPECT_TRUE(IS_STRAIGHT(wheel));

    // A run with one card of another suit is a plain straight.
    EXPECT_FALSE(IS_STRAIGHT_FLUSH(hand_of("9D TD JD QD KC")));
    // Jack to ace and then two would need the run to wrap round, which is not a straight.
    EXPECT_FALSE(IS_STRAIGHT(hand_of("JS QC KD AH 2S")));

    // Places 5 to 9 are never read.
    HAND with_replacements = hand_of("2S 7H 9C JD KS");
    // Five aces of spades lie behind a hand with no pair, so an evaluator that read past the
    // windows would find a group and change the result.
    for (int place = window_count; place < hand_places; ++place)
        with_replacements[place] = card_code(rank::ace, suit::spades);
    EXPECT_EQ(EVALUATE_HAND(with_replacements, 1).message_code, message::none);
}

struct GroupCase {
    std::string_view cards;
    // From 0 to 5: nothing or a low pair, a high pair, two pairs, three of a kind, full house,
    // four of a kind. A low pair counts only together with another group.
    int groups;
};

TEST_F(HandEvaluationTest, GroupsFollowThePairMarks)
{
    // clang-format off
    constexpr GroupCase cases[] = {
        {"2S 5H 9C JD KS", 0},
        {"TS TH 2C 5D 9S", 0}, // a low pair alone
        {"QS QH 2C 5D 9S", 1},
        {"2S 2H 3C 3D 9S", 2}, // two low pairs
        {"TS TH JC JD 9S", 2}, // a low and a high pair
        {"QS QH KC KD 9S", 2}, // two high pairs
        {"5S 5H 5C 9D KS", 3},
        {"5S 5H 5C 9D 9S", 4}, // three with a low pair
        {"5S 5H 5C AD AS", 4}, // three with a high pair
        {"AS AH AC AD 5S", 5},
        {"6S 6H 6C 6D 2S", 5},
    };
    // clang-format on
    for (const GroupCase& test_case : cases)
        EXPECT_EQ(CLASSIFY_GROUPS(hand_of(test_case.cards)), test_case.groups) << test_case.cards;
}

TEST_F(HandEvaluationTest, PayoutTableFollowsTheHands)
{
    // A spot check of one column in each of four rows: the five-coin total, the message code, the
    // rate per coin and the losing row.
    EXPECT_EQ(payout_row(HandClass::royal_flush).credits_for_five_coins, 4000);
    EXPECT_EQ(payout_row(HandClass::straight_flush).message_code, 7);
    EXPECT_EQ(payout_row(HandClass::jacks_or_better).credits_per_coin, 1);
    EXPECT_EQ(payout_row(HandClass::nothing).message_code, message::none);
}

// ---- Session hands ----

TEST_F(HandEvaluationTest, SessionHandsAreSetByTheirHandAndStaySet)
{
    // Both hands win, so this shows that winning alone does not set a mark; only the three classes
    // checked here have one.
    EVALUATE_HAND(hand_of("2S 2H 2C KD KS"), 5); // full house, not recorded
    EVALUATE_HAND(hand_of("3C 7C 9C JC KC"), 5); // flush, not recorded
    EXPECT_EQ(SESSION_HANDS.royal_flush, 0);
    EXPECT_EQ(SESSION_HANDS.straight_flush, 0);
    EXPECT_EQ(SESSION_HANDS.four_of_a_kind, 0);

    // The marks are not cleared between the steps of this test. Each new hand has to set its own
    // mark and leave alone those above it, which are still 0.
    EVALUATE_HAND(hand_of("AS AH AC AD 2S"), 1);
    EXPECT_EQ(SESSION_HANDS.four_of_a_kind, 1);
    EXPECT_EQ(SESSION_HANDS.straight_flush, 0);
    EXPECT_EQ(SESSION_HANDS.royal_flush, 0);

    EVALUATE_HAND(hand_of("AH 2H 3H 4H 5H"), 1);
    EXPECT_EQ(SESSION_HANDS.straight_flush, 1);
    EXPECT_EQ(SESSION_HANDS.royal_flush, 0);

    EVALUATE_HAND(hand_of("TC JC QC KC AC"), 2);
    EXPECT_EQ(SESSION_HANDS.royal_flush, 1);

    // Losing hands afterwards change nothing.
    EVALUATE_HAND(hand_of("2S 5H 9C JD KS"), 1);
    EVALUATE_HAND(hand_of("TS TH 2C 5D 9S"), 1);
    EXPECT_EQ(SESSION_HANDS.royal_flush, 1);
    EXPECT_EQ(SESSION_HANDS.straight_flush, 1);
    EXPECT_EQ(SESSION_HANDS.four_of_a_kind, 1);
}

// ---- The ended session ----

using EvaluatorCall = void (*)();

// The end of the session saves files in the working directory, so the child that takes it
// works in a scratch directory.
TEST_F(HandEvaluationTest, EveryEvaluatorEndsAnEndedSession)
{
    // The hand is static so that the lambdas can use it without capturing it; a lambda with a
    // capture would not convert to the plain function pointer in the table.
    static const HAND hand = hand_of("AS KS QS JS TS");
    const std::pair<const char*, EvaluatorCall> evaluators[] = {
        { "IS_ROYAL_FLUSH", [] { IS_ROYAL_FLUSH(hand); } },
        { "IS_STRAIGHT_FLUSH", [] { IS_STRAIGHT_FLUSH(hand); } },
        { "CLASSIFY_GROUPS", [] { CLASSIFY_GROUPS(hand); } },
        { "IS_FLUSH", [] { IS_FLUSH(hand); } },
        { "IS_STRAIGHT", [] { IS_STRAIGHT(hand); } },
        { "EVALUATE_HAND", [] { EVALUATE_HAND(hand, 5); } },
    };
    // One directory serves all the children and has to outlive the loop, because each child
    // changes into it.
    const test_support::ScratchDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    for (const auto& [name, call] : evaluators) {
        // Each evaluator gets its own child process, so the flag set there does not reach the next
        // one. Exit code 1 is the ended session, 99 a failed directory change, and 0 an evaluator
        // that returned.
        EXPECT_EXIT(
            {
                if (::chdir(directory.path().c_str()) != 0)
                    std::_Exit(99);
                door::door_info.session_ended = true;
                call();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "")
            << name;
    }
}

// ---- The draw ----

struct DrawCase {
    // True for a window whose card the player keeps.
    HeldWindows held;
    // All ten places after the draw, so the replacement places are checked as well as the windows.
    HAND after;
    // True where a window took a new card, which is the opposite of held in every case below.
    HeldWindows replaced;
};

TEST(DrawTest, UnheldWindowsTakeTheirOwnReplacement)
{
    // Each card equals its place number, so a result shows where a card came from: a 6 in window
    // place 1 came from place 1 + 5.
    const HAND dealt = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    // clang-format off
    const DrawCase cases[] = {
        {{true, false, true, false, true},
         {0, 6, 2, 8, 4, 5, 6, 7, 8, 9}, {false, true, false, true, false}},
        {{true, true, true, true, true},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {false, false, false, false, false}},
        {{false, false, false, false, false},
         {5, 6, 7, 8, 9, 5, 6, 7, 8, 9}, {true, true, true, true, true}},
        {{false, true, true, true, true},
         {5, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {true, false, false, false, false}},
        {{true, true, true, true, false},
         {0, 1, 2, 3, 9, 5, 6, 7, 8, 9}, {false, false, false, false, true}},
    };
    // clang-format on
    for (const DrawCase& test_case : cases) {
        // The move changes the hand in place, so each case starts from its own copy of the deal.
        HAND hand = dealt;
        // Replacements are copied and not taken in turn: an unheld place 3 gets place 8 even if
        // place 1 was held, and place 8 keeps its card.
        EXPECT_EQ(move_replacements_into_windows(hand, test_case.held), test_case.replaced);
        EXPECT_EQ(hand, test_case.after);
    }
}

TEST(DrawTest, TheDrawShowsTheReplacedWindows)
{
    HAND hand = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    // The same holds as the first case above, now through the function that carries out the draw
    // on the hand.
    REPLACE_UNHELD_CARDS(hand, { true, false, true, false, true });
    EXPECT_EQ(hand, (HAND { 0, 6, 2, 8, 4, 5, 6, 7, 8, 9 }));
}

// ---- The deal ----

TEST(DealTest, GeneratorOutputMapsOntoTheDeck)
{
    // The values agree with output * 52 / 32768 rounded down: 630 * 52 = 32,760 is still card 0,
    // 631 * 52 = 32,812 is card 1, and the largest output, 32,767, stays at 51.
    EXPECT_EQ(card_from_random(0), 0);
    EXPECT_EQ(card_from_random(630), 0);
    EXPECT_EQ(card_from_random(631), 1);
    EXPECT_EQ(card_from_random(16384), 26);
    EXPECT_EQ(card_from_random(32767), 51);
}

TEST(DealTest, ACardAlreadyDealtIsDrawnAgain)
{
    // Outputs that map to 5, 5, 0, 51, 0, 51, 7, 7, 8, 9, 10, 11, 12, 13.
    const std::vector<int> outputs
        = { 3200, 3200, 0, 32767, 630, 32767, 4500, 4500, 5050, 5700, 6310, 6940, 7570, 8200, 30000 };
    std::size_t used = 0;
    HAND hand;
    // The hand starts with old cards in it, and none of these 3s may survive the deal.
    hand.fill(3);
    // The deal takes its outputs from the list and counts them; at() throws if it asks for more
    // than the list holds.
    deal_ten_cards(hand, [&] { return outputs.at(used++); });
    EXPECT_EQ(hand, (HAND { 5, 0, 51, 7, 8, 9, 10, 11, 12, 13 }));
    // Ten cards and four repeats (5, 0, 51 and 7) make 14, which leaves the last output, 30000,
    // unused.
    EXPECT_EQ(used, 14U); // no output is taken once the tenth place is filled
}

TEST(DealTest, TenDistinctCardsFromTheDeck)
{
    // An exact seed makes the 2000 deals the same on every run, so a failure can be repeated.
    seed_card_generator(20240611, Seeding::exactly);
    for (int deal = 0; deal < 2000; ++deal) {
        HAND hand;
        deal_ten_cards(hand);
        // A set drops duplicates, so a size of 10 proves that all ten cards differ.
        std::set<CARD> distinct;
        for (const CARD card : hand) {
            ASSERT_TRUE(is_card(card)) << card;
            distinct.insert(card);
        }
        ASSERT_EQ(distinct.size(), 10U);
    }
}

TEST(DealTest, TheSameTestSeedDealsTheSameHands)
{
    const auto two_deals = [](std::uint64_t seed) {
        // One seed is followed by two deals, so the second deal carries on the sequence where the
        // first left it.
        seed_card_generator(seed, Seeding::exactly);
        std::array<HAND, 2> deals;
        deal_ten_cards(deals[0]);
        deal_ten_cards(deals[1]);
        return deals;
    };
    const auto first = two_deals(77);
    EXPECT_EQ(two_deals(77), first);
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(two_deals(78), first);
}

TEST(DealTest, EveryCardComesUpInEveryPlace)
{
    // The fixed seed keeps the counts below the same from run to run, so the limits cannot fail by
    // chance on a later run.
    seed_card_generator(5, Seeding::exactly);
    constexpr int deal_count = 5200;
    std::array<std::array<int, deck_size>, hand_places> seen {};
    for (int deal = 0; deal < deal_count; ++deal) {
        HAND hand;
        deal_ten_cards(hand);
        for (int place = 0; place < hand_places; ++place)
            ++seen[place][hand[place]];
    }
    // Each card is expected 100 times in each place and 1000 times overall.
    for (int card = 0; card < deck_size; ++card) {
        int overall = 0;
        for (int place = 0; place < hand_places; ++place) {
            EXPECT_GT(seen[place][card], 0) << "card " << card << " place " << place;
            overall += seen[place][card];
        }
        // A card is in a deal with a chance of 10 in 52, so the count spreads by about 28 around
        // 1000, and a limit of 200 either way is some seven times that.
        EXPECT_GT(overall, 800) << "card " << card;
        EXPECT_LT(overall, 1200) << "card " << card;
    }
}

// ---- The generator ----

TEST(CardGeneratorTest, OutputsCoverFifteenBits)
{
    seed_card_generator(1, Seeding::exactly);
    // The extremes start at the opposite ends, so the first output replaces them.
    int lowest = random_maximum;
    int highest = 0;
    std::array<int, 15> bit_counts {};
    constexpr int draws = 100'000;
    for (int i = 0; i < draws; ++i) {
        const int r = next_random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, random_maximum);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        // Each set bit adds one to its own counter: an output of 5 counts for bits 0 and 2.
        for (int bit = 0; bit < 15; ++bit)
            bit_counts[bit] += (r >> bit) & 1;
    }
    // With 100,000 draws, each fifteen-bit value is expected about three times, so outputs within
    // 50 of both ends must turn up.
    EXPECT_LT(lowest, 50);
    EXPECT_GT(highest, random_maximum - 50);
    for (int bit = 0; bit < 15; ++bit) {
        // A fair bit is set in about 50,000 draws; the limits are 45,000 and 55,000.
        EXPECT_GT(bit_counts[bit], draws * 45 / 100) << "bit " << bit;
        EXPECT_LT(bit_counts[bit], draws * 55 / 100) << "bit " << bit;
    }
}

TEST(CardGeneratorTest, TheStartTimeAloneDoesNotFixTheSequence)
{
    const auto first_outputs = [] {
        // The seeding mode is left at its default here, unlike the exact seeding of the other
        // tests.
        seed_card_generator(1'718'000'000);
        std::array<int, 8> outputs;
        for (int& r : outputs)
            r = next_random();
        return outputs;
    };
    // Both calls pass the same number, so the sequences can differ only if something besides that
    // number goes into the seed.
    EXPECT_NE(first_outputs(), first_outputs());
}

} // namespace
} // namespace machine
