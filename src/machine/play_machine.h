// The machine itself: the play loop, which bets and pays the caller's money (bankroll.h), and its
// state, which the end of the session reads.
#pragma once

#include <cstdint>

#include "machine/bankroll.h"
#include "machine/cards.h"
#include "machine/hand_evaluation.h"
#include "platform/process_state.h"

namespace machine {

// Coins and credits that one hand can carry; the last of them deals the hand by itself.
inline constexpr std::int16_t FULL_BET = 5;

// What the machine is waiting for, and so which keys act.
enum class MachineState : std::uint8_t {
    menu = 0, // the main menu: redraw, instructions, play, quit
    betting = 1, // coins and credits go on the table, credits are redeemed, the hand is dealt
    holding = 2, // cards are held for the draw, then drawn
};

// The play loop's state. Everything else the loop shows (bankroll, hands paid) lives in
// session_bankroll and SESSION_HANDS, which the end of the session reads.
struct PlayState {
    std::int32_t credits = 0; // winnings not yet redeemed; dropped when the session ends
    std::int16_t deposited = 0; // coins and credits bet on the coming hand, 0 to FULL_BET
    std::int32_t payout = 0; // of the hand just evaluated
    HAND hand {}; // the ten cards of the current round
    HeldWindows held {}; // windows 1 to 5 held for the draw
    MachineState machine_state = MachineState::menu;
    bool dealt = false; // cards are on the machine and wait for the draw
    bool deal_lit = false; // the DEAL button has been lit in this round
    bool full_bet = false; // the fifth coin or credit is in: the next pass deals without D
    bool menu_due = true; // the main menu line must be drawn again
    std::uint8_t key = 0; // the last key read, in upper case
    std::int32_t hands_dealt = 0; // hands dealt in this session, for the session log
};

// The session's play state. PLAY_MACHINE plays on from it as it stands; a process starts
// with it fresh (menu state, main menu due, no credits).
PlayState& play_state();
// Makes the play state fresh again, as at the start of a session.
void reset_play_state();

// Returns when the caller quits, or when bankroll and credits are both 0.
void PLAY_MACHINE();

} // namespace machine
