// The play loop and its money: bets from the bankroll and the credits, the refusals, the
// fifth-coin deal, holds and the draw, payouts and the cap, the menu keys, the two ways the
// loop ends by itself (out of money, session ended). Each test types a whole key script, runs
// the loop until it returns and looks at the money, the state and what the caller was sent.
#include "machine/play_machine.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "door/door_info.h"
#include "door/sysop_console.h"
#include "door/text_output.h"
#include "drivers/local_console.h"
#include "drivers/serial_driver.h"
#include "machine/card_generator.h"
#include "machine/cards.h"
#include "machine/hand_evaluation.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/pc_keys.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_state.h"
#include "support/fake_line_device.h"
#include "support/scratch_directory.h"
#include "support/stopped_time.h"

namespace machine {
namespace {

constexpr std::string_view no_money_in_bankroll = "YOU DO NOT HAVE ANY MONEY IN YOUR BANKROLL!";
constexpr std::string_view no_credits_to_play = "YOU DO NOT HAVE ANY CREDITS TO PLAY!";
constexpr std::string_view no_credits_to_redeem = "YOU DO NOT HAVE ANY CREDITS TO REDEEM!";
constexpr std::string_view nothing_deposited = "YOU HAVE NOT DEPOSITED ANY COINS OR PLAYED ANY CREDITS!";
constexpr std::string_view out_of_money
    = "YOU'RE BEING RETURNED TO THE BBS!   YOU'RE OUT OF MONEY & CREDITS!";
constexpr std::string_view main_menu_words = "}edraw Screen";
constexpr std::string_view betting_menu_words = "}nsert Coin/{";
constexpr std::string_view hold_menu_words = "Hold Cards - {";
constexpr std::string_view instructions_question
    = "DO YOU WISH TO REVIEW WINNING HANDS AND PAYOFF VALUES? [Y/n]";
constexpr std::string_view clear_screen = "\x1b[2J";

constexpr HeldWindows none_held {};
constexpr HeldWindows all_held { true, true, true, true, true };

// Everything the caller is sent while a test plays: what the line's device was written is
// taken here whenever the event loop is about to wait (the pauses, the idle passes and the
// driver's own wait for room) and once more when the loop has returned.
//
// It also keeps watch: a loop that a fault leaves waiting for a key the script does not hold
// (an instruction page's question, say) would otherwise hang the whole test run.
struct CallerOutput {
    bool collecting = false;
    std::string bytes;
    std::chrono::steady_clock::time_point give_up_at {};

    void start()
    {
        // The event loop is fresh for every test, so the hook is added once per test.
        platform::event_loop().add_before_wait([] { caller_output().collect(); });
        test_support::sent_to_caller();
        bytes.clear();
        collecting = true;
        allow(std::chrono::seconds(20));
    }
    // The loop has the given time to play its script and return.
    void allow(std::chrono::seconds time) { give_up_at = std::chrono::steady_clock::now() + time; }
    void collect()
    {
        if (!collecting)
            return;
        // The transmitter's own hook has written this pass's bytes already.
        bytes += test_support::written_to_caller();
        if (std::chrono::steady_clock::now() > give_up_at) {
            ADD_FAILURE() << "the play loop is still waiting after its script was read";
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
    std::string take()
    {
        bytes += test_support::sent_to_caller();
        return std::exchange(bytes, {});
    }
    void stop() { collecting = false; }

    static CallerOutput& caller_output()
    {
        static CallerOutput output;
        return output;
    }
};

void type_keys(std::string_view keys)
{
    // The receive ring holds back further bytes once 96 are waiting.
    ASSERT_LT(keys.size(), 96U) << "script too long for the receive queue";
    test_support::caller_types(keys);
}

// Inside a waiter the loop is in its pass: the keys wait in the line's device, and the waiter
// reports the descriptors ready now, so that the pass reads them.
int type_keys_in_wait(std::string_view keys, std::vector<pollfd>& descriptors)
{
    test_support::type_for_next_pass(*test_support::caller_line(), keys);
    return poll(descriptors.data(), descriptors.size(), 0);
}

std::size_t count_of(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string hold_keys(const HeldWindows& held)
{
    std::string keys;
    for (int window = 1; window <= window_count; ++window) {
        if (held[window - 1])
            keys += static_cast<char>('0' + window);
    }
    return keys;
}

// ---- Arranging the deal ----

HAND deal_after_seed(std::uint64_t seed)
{
    seed_card_generator(seed, Seeding::exactly);
    HAND hand;
    deal_ten_cards(hand);
    return hand;
}

// The message the machine shows for a hand after the draw with `held`, without leaving a mark
// in SESSION_HANDS.
int message_after_draw(HAND hand, const HeldWindows& held)
{
    move_replacements_into_windows(hand, held);
    const SESSION_HANDS_FLAGS before = SESSION_HANDS;
    const int code = EVALUATE_HAND(hand, 1).message_code;
    SESSION_HANDS = before;
    return code;
}

// The first seed whose deal `wanted` accepts. Seeding the generator with it makes the loop's
// next DEAL_HAND deal exactly that hand.
template<typename Wanted> std::uint64_t seed_dealing(Wanted&& wanted)
{
    for (std::uint64_t seed = 1; seed <= 3'000'000; ++seed) {
        if (wanted(deal_after_seed(seed)))
            return seed;
    }
    ADD_FAILURE() << "no seed deals the hand the test needs";
    return 0;
}

// Seeds the generator so that the next deal, drawn with `held`, shows `message_code`.
void arrange_deal_paying(int message_code, const HeldWindows& held)
{
    seed_card_generator(
        seed_dealing([&](const HAND& hand) { return message_after_draw(hand, held) == message_code; }),
        Seeding::exactly);
}

class PlayMachineTest : public ::testing::Test {
protected:
    void SetUp() override { start_session(); }
    void TearDown() override { CallerOutput::caller_output().stop(); }

    // A fresh session at the machine's menu, as PLAY_MACHINE finds it after start-up.
    void start_session()
    {
        clock.reset();
        test_support::reset_door_state();
        // The loop's waits move a stopped clock by their own spans, once the caller's typed keys
        // have been looked at; a whole day granted never runs out however long they add up to.
        clock.emplace(test_support::Descriptors::looked_at);
        door::SET_ANSI(1);
        door::door_info.colour = 1;
        door::door_info.minutes_granted = 1440;
        session_bankroll = STARTING_BANKROLL;
        SESSION_HANDS = {};
        reset_play_state();
        seed_card_generator(1, Seeding::exactly);
        CallerOutput::caller_output().start();
    }

    // Types the script (which must make the loop return), plays it and returns what was sent.
    std::string play(std::string_view keys)
    {
        type_keys(keys);
        CallerOutput::caller_output().allow(std::chrono::seconds(20));
        PLAY_MACHINE();
        return CallerOutput::caller_output().take();
    }

    std::optional<test_support::ClockMovedByWaits> clock;
    PlayState& state = play_state();
};

// ---- Bets ----

TEST_F(PlayMachineTest, CoinsComeFromTheBankrollAndCreditsFromTheWinnings)
{
    state.credits = 10;
    const std::string sent = play("PIIPDQ");
    EXPECT_EQ(session_bankroll, 48);
    EXPECT_EQ(state.credits, 9);
    EXPECT_EQ(state.deposited, 3);
    EXPECT_EQ(state.machine_state, MachineState::holding);
    EXPECT_TRUE(state.dealt);
    EXPECT_TRUE(state.deal_lit);
    EXPECT_FALSE(state.full_bet);
    EXPECT_EQ(count_of(sent, hold_menu_words), 1U);
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 0);
}

TEST_F(PlayMachineTest, AWinningHandPaysItsValueTimesTheBetIntoCredits)
{
    arrange_deal_paying(13, all_held); // a pair of jacks or better, 1 per coin
    state.credits = 10;
    const std::string sent = play("PIIPD12345DQ");
    EXPECT_EQ(session_bankroll, 48);
    EXPECT_EQ(state.credits, 9 + 3);
    EXPECT_EQ(state.deposited, 0);
    EXPECT_EQ(state.payout, 0);
    EXPECT_EQ(state.machine_state, MachineState::betting);
    EXPECT_FALSE(state.dealt);
    EXPECT_FALSE(state.deal_lit);
    EXPECT_EQ(state.held, none_held);
    const std::size_t winner = sent.find("WINNER!  1 PAIR (JACKS OR BETTER)!");
    ASSERT_NE(winner, std::string::npos);
    // After the win the betting menu is back for the next hand.
    EXPECT_NE(sent.find(betting_menu_words, winner), std::string::npos);
}

struct PayoutCase {
    const char* name;
    const char* bet_keys; // from the menu up to the deal
    std::int32_t credits_before;
    std::int32_t credits_after;
};

TEST_F(PlayMachineTest, ARoyalFlushPaysByTheBetUpToTheCap)
{
    const PayoutCase cases[] = {
        { "four coins pay 250 each", "PIIIID", 0, 1000 },
        { "five coins pay 4000", "PIIIIID", 0, 4000 },
        { "credits stop at the cap", "PIIIIID", 98'999'000, MONEY_CAP },
    };
    // A deal that some choice of holds turns into a royal flush.
    HeldWindows held {};
    const std::uint64_t royal_seed = seed_dealing([&](const HAND& hand) {
        for (int mask = 0; mask < 32; ++mask) {
            for (int window = 0; window < window_count; ++window)
                held[window] = (mask >> window) & 1;
            if (message_after_draw(hand, held) == 6)
                return true;
        }
        return false;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_session();
        seed_card_generator(royal_seed, Seeding::exactly);
        state.credits = c.credits_before;
        const std::string sent = play(std::string(c.bet_keys) + hold_keys(held) + "DQ");
        EXPECT_EQ(state.credits, c.credits_after);
        EXPECT_EQ(SESSION_HANDS.royal_flush, 1);
        EXPECT_NE(sent.find("WINNER!  ROYAL FLUSH!"), std::string::npos);
    }
}

TEST_F(PlayMachineTest, AnyWinStopsTheCreditsAtTheCap)
{
    arrange_deal_paying(13, all_held);
    state.credits = MONEY_CAP - 2;
    play("PIIIIID12345DQ");
    EXPECT_EQ(state.credits, MONEY_CAP);
}

// ---- Refusals ----

struct RefusalCase {
    const char* name;
    std::int32_t bankroll_before;
    std::int32_t credits;
    const char* keys;
    std::string_view message;
    std::int32_t bankroll_after; // what the accepted bets before the refusal left
    std::int16_t deposited_after;
};

TEST_F(PlayMachineTest, ARefusalShowsItsMessageAndChangesNothing)
{
    const RefusalCase cases[] = {
        { "coin with an empty bankroll", 0, 0, "PIQ", no_money_in_bankroll, 0, 0 },
        { "coin after the bankroll is spent", 2, 0, "PIIIQ", no_money_in_bankroll, 0, 2 },
        { "credit with no credits", 50, 0, "PPQ", no_credits_to_play, 50, 0 },
        { "redeem with no credits", 50, 0, "PRQ", no_credits_to_redeem, 50, 0 },
        { "redeem after a bet", 50, 0, "PIRQ", no_credits_to_redeem, 49, 1 },
        { "deal with nothing on the table", 50, 5, "PDQ", nothing_deposited, 50, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_session();
        session_bankroll = c.bankroll_before;
        state.credits = c.credits;
        const std::string sent = play(c.keys);
        EXPECT_EQ(session_bankroll, c.bankroll_after);
        EXPECT_EQ(state.credits, c.credits);
        EXPECT_EQ(state.deposited, c.deposited_after);
        EXPECT_EQ(state.machine_state, MachineState::betting);
        EXPECT_EQ(state.deal_lit, c.deposited_after > 0);
        EXPECT_FALSE(state.full_bet);
        EXPECT_FALSE(state.dealt);
        const std::size_t shown = sent.find(c.message);
        ASSERT_NE(shown, std::string::npos);
        EXPECT_EQ(count_of(sent, "YOU "), 1U) << "one refusal only";
        // After its pause the message line is blanked again.
        EXPECT_NE(sent.find("\x1b[22;2H" + std::string(78, ' '), shown), std::string::npos);
    }
}

TEST_F(PlayMachineTest, KeysThatMeanNothingInAStateAreIgnored)
{
    const std::string sent = play("DM5X"
                                  "P15XSQ");
    EXPECT_EQ(session_bankroll, STARTING_BANKROLL);
    EXPECT_EQ(state.deposited, 0);
    EXPECT_EQ(state.machine_state, MachineState::betting);
    EXPECT_FALSE(state.deal_lit);
    EXPECT_EQ(count_of(sent, "YOU "), 0U);
    EXPECT_EQ(count_of(sent, main_menu_words), 1U);
    EXPECT_EQ(count_of(sent, clear_screen), 0U);
}

// ---- The fifth coin ----

struct FullBetCase {
    const char* name;
    std::int32_t credits_before;
    const char* keys;
    std::int32_t bankroll_after;
    std::int32_t credits_after;
};

TEST_F(PlayMachineTest, TheFifthCoinOrCreditDealsOnTheNextPassWithoutD)
{
    const FullBetCase cases[] = {
        { "Q typed ahead is the deal and the loop goes on", 0, "PIIIIIQQ", 45, 0 },
        { "a hold key typed ahead is the deal, not a hold", 0, "PIIIII1Q", 45, 0 },
        { "M typed ahead is the deal, not the menu", 0, "PIIIIIMQ", 45, 0 },
        { "D typed ahead deals once and does not draw", 0, "PIIIIIDQ", 45, 0 },
        { "a sixth coin takes no money", 0, "PIIIIIIQQ", 45, 0 },
        { "a sixth credit takes no credit", 10, "PPPPPPPQQ", 50, 5 },
        { "coins and credits mixed", 10, "PIPIPIQQ", 47, 8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_session();
        state.credits = c.credits_before;
        const std::string sent = play(c.keys);
        EXPECT_EQ(session_bankroll, c.bankroll_after);
        EXPECT_EQ(state.credits, c.credits_after);
        EXPECT_EQ(state.deposited, FULL_BET);
        EXPECT_EQ(state.machine_state, MachineState::holding);
        EXPECT_TRUE(state.dealt);
        EXPECT_FALSE(state.full_bet);
        EXPECT_EQ(state.held, none_held);
        EXPECT_EQ(count_of(sent, hold_menu_words), 1U);
        EXPECT_EQ(count_of(sent, "WINNER!"), 0U);
        EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 0) << "every key typed was read";
    }
}

// ---- Redeeming ----

struct RedeemCase {
    std::int32_t bankroll_before;
    std::int32_t credits_before;
    std::int32_t bankroll_after;
};

TEST_F(PlayMachineTest, RedeemMovesEveryCreditIntoTheBankrollUpToTheCap)
{
    const RedeemCase cases[] = {
        { 50, 20, 70 },
        { 0, 1, 1 },
        { 98'999'990, 20, MONEY_CAP },
        { 98'999'990, 10, MONEY_CAP },
        { MONEY_CAP, 5, MONEY_CAP },
        { 10, MONEY_CAP, MONEY_CAP },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bankroll_before << " + " << c.credits_before);
        start_session();
        session_bankroll = c.bankroll_before;
        state.credits = c.credits_before;
        const std::string sent = play("PRQ");
        EXPECT_EQ(session_bankroll, c.bankroll_after);
        EXPECT_EQ(state.credits, 0);
        EXPECT_EQ(state.machine_state, MachineState::betting);
        EXPECT_EQ(count_of(sent, "YOU "), 0U);
    }
}

// ---- Holds and the draw ----

struct HoldCase {
    const char* keys;
    HeldWindows held;
};

TEST_F(PlayMachineTest, HoldKeysFlipTheirWindowAndTheDrawReplacesOnlyTheOthers)
{
    const HoldCase cases[] = {
        { "", none_held },
        { "135", { true, false, true, false, true } },
        { "12345", all_held },
        { "1133", none_held },
        { "31", { true, false, true, false, false } },
        { "5225", none_held },
        // Keys of the other states mean nothing while holding.
        { "6M0IPR4", { false, false, false, true, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("holds ") + c.keys);
        start_session();
        const HAND dealt = deal_after_seed(7);
        seed_card_generator(7, Seeding::exactly);

        play(std::string("PID") + c.keys + "Q");
        EXPECT_EQ(state.machine_state, MachineState::holding);
        EXPECT_EQ(state.held, c.held);
        EXPECT_EQ(state.hand, dealt);
        EXPECT_EQ(session_bankroll, 49);
        EXPECT_EQ(state.deposited, 1);

        // The same session goes on: the draw.
        play("DQ");
        for (int window = 1; window <= window_count; ++window) {
            const int from
                = c.held[window - 1] ? place_of_window(window) : replacement_place_of_window(window);
            EXPECT_EQ(state.hand[place_of_window(window)], dealt[from]) << "window " << window;
        }
        for (int place = window_count; place < hand_places; ++place)
            EXPECT_EQ(state.hand[place], dealt[place]);
        EXPECT_EQ(state.held, none_held);
        EXPECT_EQ(state.machine_state, MachineState::betting);
        EXPECT_EQ(state.deposited, 0);
    }
}

TEST_F(PlayMachineTest, QWhileHoldingLosesTheBetAndEvaluatesNothing)
{
    arrange_deal_paying(9, all_held); // four of a kind, which would be noted in SESSION_HANDS
    const std::string sent = play("PIID12345Q");
    EXPECT_EQ(session_bankroll, 48);
    EXPECT_EQ(state.credits, 0);
    EXPECT_EQ(state.machine_state, MachineState::holding);
    EXPECT_EQ(SESSION_HANDS.four_of_a_kind, 0);
    EXPECT_EQ(count_of(sent, "WINNER!"), 0U);
}

// ---- Out of money ----

TEST_F(PlayMachineTest, ALosingLastCoinSendsTheCallerBackWithoutQ)
{
    arrange_deal_paying(message::none, none_held);
    session_bankroll = 1;
    const std::string sent = play("PIDDX");
    EXPECT_EQ(session_bankroll, 0);
    EXPECT_EQ(state.credits, 0);
    EXPECT_EQ(state.key, 'Q');
    EXPECT_NE(sent.find(out_of_money), std::string::npos);
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 1) << "the loop ended right after the draw";
}

TEST_F(PlayMachineTest, AWinningLastCoinLeavesCreditsToPlayOn)
{
    arrange_deal_paying(13, none_held);
    session_bankroll = 1;
    const std::string sent = play("PIDDPQ");
    EXPECT_EQ(session_bankroll, 0);
    EXPECT_EQ(state.credits, 0);
    EXPECT_EQ(state.deposited, 1) << "the credit won is on the table";
    EXPECT_EQ(sent.find(out_of_money), std::string::npos);
}

TEST_F(PlayMachineTest, ALosingHandWithCreditsLeftPlaysOn)
{
    arrange_deal_paying(message::none, none_held);
    session_bankroll = 0;
    state.credits = 2;
    const std::string sent = play("PPDDQ");
    EXPECT_EQ(state.credits, 1);
    EXPECT_EQ(state.machine_state, MachineState::betting);
    EXPECT_EQ(sent.find(out_of_money), std::string::npos);
}

// ---- The menu ----

TEST_F(PlayMachineTest, MainMenuKeepsTheDepositAndPlayReturnsToBetting)
{
    const std::string sent = play("PIIMPIQ");
    EXPECT_EQ(session_bankroll, 47);
    EXPECT_EQ(state.deposited, 3);
    EXPECT_EQ(state.machine_state, MachineState::betting);
    EXPECT_TRUE(state.deal_lit);
    EXPECT_EQ(count_of(sent, main_menu_words), 2U);
    EXPECT_EQ(count_of(sent, betting_menu_words), 2U);
    EXPECT_EQ(count_of(sent, "YOU "), 0U) << "the P that leaves the menu plays no credit";
}

TEST_F(PlayMachineTest, RedrawShowsTheMachineAndItsPanelsAgain)
{
    state.credits = 7;
    const std::string sent = play("RXQ");
    EXPECT_EQ(state.machine_state, MachineState::menu);
    EXPECT_EQ(state.credits, 7);
    const std::size_t first_menu = sent.find(main_menu_words);
    const std::size_t redraw = sent.find(clear_screen);
    ASSERT_NE(first_menu, std::string::npos);
    ASSERT_NE(redraw, std::string::npos);
    EXPECT_LT(first_menu, redraw);
    // The panels are written after the cabinet, and the main menu once more.
    EXPECT_NE(sent.find("\x1b[18;9H50", redraw), std::string::npos);
    EXPECT_NE(sent.find("\x1b[18;40H7", redraw), std::string::npos);
    EXPECT_NE(sent.find(main_menu_words, redraw), std::string::npos);
    EXPECT_EQ(count_of(sent, clear_screen), 1U);
}

TEST_F(PlayMachineTest, InstructionsReturnToTheMachineWithItsPanels)
{
    const std::string sent = play("InQ");
    EXPECT_EQ(state.machine_state, MachineState::menu);
    EXPECT_TRUE(state.menu_due);
    const std::size_t question = sent.find(instructions_question);
    ASSERT_NE(question, std::string::npos);
    const std::size_t machine = sent.find(clear_screen, question);
    ASSERT_NE(machine, std::string::npos);
    EXPECT_NE(sent.find("\x1b[18;9H50", machine), std::string::npos);
}

TEST_F(PlayMachineTest, LowerCaseKeysActLikeUpperCase)
{
    const std::string keys = "piiprd13dimrq";
    std::string upper_keys = keys;
    for (char& key : upper_keys)
        key = static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);

    state.credits = 5;
    const std::string upper_sent = play(upper_keys);
    const PlayState upper_state = state;
    const std::int32_t upper_bankroll = session_bankroll;

    start_session();
    state.credits = 5;
    const std::string lower_sent = play(keys);
    EXPECT_EQ(session_bankroll, upper_bankroll);
    EXPECT_EQ(state.credits, upper_state.credits);
    EXPECT_EQ(state.deposited, upper_state.deposited);
    EXPECT_EQ(state.machine_state, upper_state.machine_state);
    EXPECT_EQ(state.hand, upper_state.hand);
    EXPECT_EQ(state.key, upper_state.key);
    EXPECT_TRUE(lower_sent == upper_sent);
    // The script did what it says: a redeemed credit, one coin left on the table, a redraw.
    EXPECT_EQ(session_bankroll, 50 - 2 + 4 - 1);
    EXPECT_EQ(state.deposited, 1);
    EXPECT_EQ(state.machine_state, MachineState::menu);
    EXPECT_EQ(count_of(lower_sent, clear_screen), 1U);
}

// ---- Whole answers ----

// A caller who types each key only once the door waits for one: at every wait that blocks, the
// waiter notes what the caller had been sent by then and types the next key of the script. The
// clock stands still but for the waits, which it jumps to their end.
struct KeysTypedAtWaits {
    std::string keys;
    std::size_t typed = 0;
    std::vector<std::string> sent_when_typing; // the caller's bytes at each key typed
    test_support::StoppedTime time;

    void install()
    {
        platform::event_loop().set_waiter(
            [this](std::vector<pollfd>& descriptors, std::int64_t now_us, std::int64_t wake_at_us) {
                if (wake_at_us <= now_us)
                    return 0;
                time.advance(wake_at_us - now_us);
                if (typed == keys.size())
                    return 0;
                sent_when_typing.push_back(CallerOutput::caller_output().bytes);
                return type_keys_in_wait(keys.substr(typed++, 1), descriptors);
            });
    }
};

struct WholeAnswerCase {
    const char* name;
    const char* keys; // the last one quits
    std::size_t answer_at; // the key typed at the wait that must find the answer whole
};

TEST_F(PlayMachineTest, TheWholeAnswerIsSentBeforeTheDoorWaitsForTheNextKey)
{
    const WholeAnswerCase cases[] = {
        { "R redraws the machine, then the menu", "RQ", 1 },
        { "back from the instruction pages", "INQ", 2 },
        { "M from betting", "PMQ", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_session();
        KeysTypedAtWaits caller;
        caller.keys = c.keys;
        caller.install();
        PLAY_MACHINE();
        CallerOutput::caller_output().take();
        ASSERT_EQ(caller.typed, caller.keys.size()) << "every key was typed at a wait";
        ASSERT_GT(caller.sent_when_typing.size(), c.answer_at);
        const std::string before = caller.sent_when_typing[c.answer_at - 1];
        const std::string& sent = caller.sent_when_typing[c.answer_at];
        ASSERT_GT(sent.size(), before.size());
        const std::string answer = sent.substr(before.size());
        const std::size_t machine = answer.rfind(clear_screen);
        // The machine (where there is one) and, after it, the main menu line, all before the wait.
        EXPECT_NE(answer.find(main_menu_words, machine == std::string::npos ? 0 : machine), std::string::npos)
            << "the menu line came after the wait";
        if (std::string_view(c.keys).starts_with('R')) {
            EXPECT_NE(machine, std::string::npos);
        }
    }
}

// The sysop's chat at the main menu: once it ends and the caller has had the pause to read its
// last words, the machine and its menu are drawn again, and the key typed during the pause
// reaches the game.
TEST_F(PlayMachineTest, AChatThatEndsAtTheMenuHasTheMachineDrawnBeforeTheNextWait)
{
    start_session();
    drivers::set_sysop_key_handler(door::SYSOP_KEY);
    std::vector<std::string> sent_at_waits;
    test_support::StoppedTime time;
    platform::event_loop().set_waiter(
        [&](std::vector<pollfd>& descriptors, std::int64_t now_us, std::int64_t wake_at_us) {
            if (wake_at_us <= now_us)
                return 0;
            sent_at_waits.push_back(CallerOutput::caller_output().bytes);
            time.advance(wake_at_us - now_us);
            if (sent_at_waits.size() == 1) {
                drivers::queue_local_key(platform::KEY_F10);
                drivers::queue_local_key(platform::KEY_ESCAPE);
                return 0;
            }
            return type_keys_in_wait("Q", descriptors);
        });
    PLAY_MACHINE();
    // The first wait after the chat is the pause in which the caller reads its last words: the
    // machine comes only after it.
    const auto pause = std::find_if(sent_at_waits.begin(), sent_at_waits.end(),
        [](const std::string& sent) { return sent.find("Sysop chat ended. ") != std::string::npos; });
    ASSERT_NE(pause, sent_at_waits.end()) << "the chat ran";
    EXPECT_TRUE(pause->ends_with("Sysop chat ended. ")) << "the machine was drawn over the chat's last words";
    // The key typed during the pause is kept for the game, which reads it once the machine is
    // drawn again (with no wait: it is there), and quits.
    test_support::sent_to_caller();
    const std::string& sent = CallerOutput::caller_output().bytes;
    const std::size_t chat_end = sent.rfind("Sysop chat ended. ");
    ASSERT_NE(chat_end, std::string::npos);
    const std::size_t machine = sent.find(clear_screen, chat_end);
    ASSERT_NE(machine, std::string::npos)
        << "the machine was not drawn again" << sent.size() - chat_end << " " << sent_at_waits.size();
    EXPECT_NE(sent.find(main_menu_words, machine), std::string::npos) << "nor its menu line";
}

// ---- The end of the session ----

// The only way out of these children must be the loop's own: the output collector, which
// could end a child with the same code, is stopped first.
class PlayMachineDeathTest : public PlayMachineTest {
protected:
    void SetUp() override
    {
        PlayMachineTest::SetUp();
        CallerOutput::caller_output().stop();
    }
};

TEST_F(PlayMachineDeathTest, AnEndedSessionEndsTheProcessBeforeAKeyIsRead)
{
    test_support::ScratchDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    // At the betting menu a Q draws nothing, so only the loop's own test can end the process.
    state.machine_state = MachineState::betting;
    state.menu_due = false;
    door::door_info.session_ended = true;
    type_keys("Q");
    EXPECT_EXIT(
        {
            if (chdir(directory.path().c_str()) != 0)
                std::_Exit(3);
            PLAY_MACHINE();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(PlayMachineDeathTest, AnIdleMachineEndsWhenTheCarrierIsLost)
{
    test_support::ScratchDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    EXPECT_EXIT(
        {
            if (chdir(directory.path().c_str()) != 0)
                std::_Exit(3);
            // A loop that stopped testing the flag would never end; the alarm ends it instead.
            alarm(20);
            // The caller hangs up while the machine waits at its menu.
            static int waits = 0;
            platform::event_loop().add_before_wait([] {
                if (++waits == 5) {
                    door::door_info.carrier_lost = true;
                    door::door_info.exit_reason = door::EXIT_CARRIER_LOST;
                    door::door_info.session_ended = true;
                }
            });
            PLAY_MACHINE();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace machine
