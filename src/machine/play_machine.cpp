// The play loop. Each pass tests for the end of the session, lets the menu act on the key of
// the pass before, reads at most one key and lets the betting or holding state act on it. The
// loop never waits for a key; only when the next pass would find nothing to do before the next
// byte, key or clock event does it wait for one in the event loop, so an idle machine costs no
// CPU and an answer never stops half drawn.
#include "machine/play_machine.h"

#include "door/door_info.h"
#include "door/key_input.h"
#include "door/session_end_paths.h"
#include "door/sysop_console.h"
#include "machine/card_faces.h"
#include "machine/machine_screen.h"
#include "machine/menu_messages.h"
#include "machine/title_screens.h"
#include "platform/process_state.h"

namespace machine {

namespace {

inline constexpr int lit = 1;
inline constexpr int unlit = 0;

platform::ProcessState<PlayState> play_state_instance { platform::ResetStage::session };
PlayState& state = play_state_instance.get();

// Money never passes the cap; what a sum would bring above it is lost.
std::int32_t add_capped(std::int32_t amount, std::int32_t addition)
{
    const std::int64_t sum = std::int64_t { amount } + addition;
    return sum > MONEY_CAP ? MONEY_CAP : static_cast<std::int32_t>(sum);
}

// The machine's keys are letters and digits; a local key without a character (scan code
// times 256) has nothing in its low byte and so reads as no key.
std::uint8_t machine_key(std::uint16_t key_code)
{
    auto key = static_cast<std::uint8_t>(key_code);
    if (key >= 'a' && key <= 'z')
        key = static_cast<std::uint8_t>(key - 'a' + 'A');
    return key;
}

// A refusal changes nothing: the message stands for its pause and the line is blanked.
void refuse(std::int16_t code)
{
    SHOW_MENU_MESSAGE(show_mode::over_message_line, code);
    SHOW_MENU_MESSAGE(show_mode::blank_message_line, message::none);
}

void draw_panels(const PlayState& play)
{
    DRAW_BANKROLL();
    DRAW_DEPOSITED(play.deposited);
    DRAW_CREDITS(play.credits);
}

// ---- Menu state ----

void act_in_menu(PlayState& play)
{
    if (play.menu_due) {
        SHOW_MENU_MESSAGE(show_mode::blank_menu_line, message::main_menu);
        play.menu_due = false;
    }
    switch (play.key) {
    case 'R':
        DRAW_MACHINE();
        draw_panels(play);
        play.menu_due = true;
        break;
    case 'I':
        // The instruction pages end by drawing the machine again.
        SHOW_INSTRUCTIONS();
        draw_panels(play);
        play.menu_due = true;
        break;
    case 'P':
        SHOW_MENU_MESSAGE(show_mode::blank_menu_line, message::betting_menu);
        play.machine_state = MachineState::betting;
        break;
    default:
        break;
    }
}

// ---- Betting state ----

// One coin or credit onto the table from `source`. Once the bet is full a further one stays
// where it is: the hand is about to be dealt and carries no more.
void add_to_bet(PlayState& play, std::int32_t& source)
{
    ++play.deposited;
    if (play.deposited <= FULL_BET)
        --source;
    else
        play.deposited = FULL_BET;
}

void after_accepted_bet(PlayState& play)
{
    if (play.deposited == FULL_BET)
        play.full_bet = true;
    if (!play.dealt && !play.deal_lit) {
        DRAW_DEAL_BUTTON(lit);
        play.deal_lit = true;
    }
}

void insert_coin(PlayState& play)
{
    if (session_bankroll < 1) {
        refuse(message::no_money_in_bankroll);
        return;
    }
    add_to_bet(play, session_bankroll);
    DRAW_BANKROLL();
    DRAW_DEPOSITED(play.deposited);
    after_accepted_bet(play);
}

void play_credit(PlayState& play)
{
    if (play.credits < 1) {
        refuse(message::no_credits_to_play);
        return;
    }
    add_to_bet(play, play.credits);
    DRAW_DEPOSITED(play.deposited);
    DRAW_CREDITS(play.credits);
    after_accepted_bet(play);
}

void redeem_credits(PlayState& play)
{
    if (play.credits == 0) {
        refuse(message::no_credits_to_redeem);
        return;
    }
    session_bankroll = add_capped(session_bankroll, play.credits);
    play.credits = 0;
    DRAW_BANKROLL();
    DRAW_CREDITS(0);
}

void deal(PlayState& play)
{
    if (play.deposited == 0) {
        refuse(message::nothing_deposited);
        return;
    }
    play.full_bet = false;
    DEAL_HAND(play.hand);
    ++play.hands_dealt;
    play.dealt = true;
    SHOW_MENU_MESSAGE(show_mode::blank_menu_line, message::hold_menu);
    play.machine_state = MachineState::holding;
    // The D that dealt must not also draw in the holding step of this pass.
    play.key = 0;
}

void act_in_betting(PlayState& play)
{
    switch (play.key) {
    case 'I':
        insert_coin(play);
        return;
    case 'P':
        play_credit(play);
        return;
    case 'R':
        redeem_credits(play);
        return;
    default:
        break;
    }
    // A full bet deals on whatever comes next, even M, Q or no key at all.
    if (play.key == 'D' || play.full_bet) {
        deal(play);
        return;
    }
    if (play.key == 'M') {
        // What is on the table stays there for the caller's return.
        play.machine_state = MachineState::menu;
        play.menu_due = true;
    }
}

// ---- Holding state ----

void flip_hold(PlayState& play, int window)
{
    bool& held = play.held[window - 1];
    held = !held;
    DRAW_HOLD_BUTTON(held ? lit : unlit, window);
}

void draw_and_pay(PlayState& play)
{
    REPLACE_UNHELD_CARDS(play.hand, play.held);
    for (int window = 1; window <= window_count; ++window)
        DRAW_HOLD_BUTTON(unlit, window);
    play.held = {};
    DRAW_DEAL_BUTTON(unlit);

    const HandEvaluation result = EVALUATE_HAND(play.hand, play.deposited);
    play.payout = result.payout;
    if (result.message_code != message::none)
        SHOW_MENU_MESSAGE(show_mode::blank_message_line, static_cast<std::int16_t>(result.message_code));

    play.dealt = false;
    play.deposited = 0;
    play.credits = add_capped(play.credits, play.payout);
    DRAW_CREDITS(play.credits);
    DRAW_DEPOSITED(0);

    play.machine_state = MachineState::betting;
    play.payout = 0;
    play.deal_lit = false;
    SHOW_MENU_MESSAGE(show_mode::blank_menu_line, message::betting_menu);
    SHOW_MENU_MESSAGE(show_mode::blank_message_line, message::none);

    if (session_bankroll == 0 && play.credits == 0) {
        SHOW_MENU_MESSAGE(show_mode::over_message_line, message::out_of_money);
        play.key = 'Q';
    }
}

void act_in_holding(PlayState& play)
{
    if (play.key >= '1' && play.key <= '5') {
        flip_hold(play, play.key - '0');
        return;
    }
    if (play.key == 'D')
        draw_and_pay(play);
}

// The sysop's chat, shell or display toggle took the caller's screen: the machine comes back
// as R at the main menu draws it, with what this state shows on it (the bet's DEAL button,
// the dealt cards and their HOLD buttons, the state's menu line). The money is not touched.
void redraw_lost_screen(PlayState& play)
{
    DRAW_MACHINE();
    draw_panels(play);
    switch (play.machine_state) {
    case MachineState::menu:
        play.menu_due = true;
        break;
    case MachineState::betting:
        if (play.deal_lit)
            DRAW_DEAL_BUTTON(lit);
        SHOW_MENU_MESSAGE(show_mode::blank_menu_line, message::betting_menu);
        break;
    case MachineState::holding:
        for (int window = 1; window <= window_count; ++window) {
            DRAW_CARD(play.hand[static_cast<std::size_t>(window - 1)], window);
            if (play.held[static_cast<std::size_t>(window - 1)])
                DRAW_HOLD_BUTTON(lit, window);
        }
        DRAW_DEAL_BUTTON(lit);
        SHOW_MENU_MESSAGE(show_mode::blank_menu_line, message::hold_menu);
        break;
    }
}

// Whether the next pass has work of its own whatever comes: the main menu to draw again (after
// a redraw, the instruction pages, the return from betting), a full bet to deal, or the machine
// to draw again after the sysop's chat, shell or display toggle took the caller's screen.
bool work_due(const PlayState& play)
{
    return (play.machine_state == MachineState::menu && play.menu_due)
        || (play.machine_state == MachineState::betting && play.full_bet) || door::caller_screen_lost;
}

} // namespace

PlayState& play_state()
{
    return state;
}

void reset_play_state()
{
    state = PlayState {};
}

void PLAY_MACHINE()
{
    PlayState& play = play_state();
    // The machine was drawn just before: what the sysop did on earlier screens is behind it.
    door::take_caller_screen_lost();
    for (;;) {
        if (door::door_info.session_ended)
            door::SESSION_END_PATH();

        if (door::take_caller_screen_lost())
            redraw_lost_screen(play);

        if (play.machine_state == MachineState::menu)
            act_in_menu(play);

        const std::uint16_t key_code = door::READ_KEY();
        play.key = machine_key(key_code);

        if (play.machine_state == MachineState::betting)
            act_in_betting(play);
        if (play.machine_state == MachineState::holding)
            act_in_holding(play);

        if (play.key == 'Q')
            return;
        if (key_code == 0 && !work_due(play))
            door::AWAIT_INPUT();
    }
}

} // namespace machine
