// The machine itself: the play loop and the money model that the end of the session reads.
#pragma once

#include <cstdint>

namespace machine {

inline constexpr std::int32_t STARTING_BANKROLL = 50;
inline constexpr std::int32_t MONEY_CAP = 99'000'000;

// The caller's cash: coins for bets come from here, redeemed credits go here.
inline std::int32_t session_bankroll = STARTING_BANKROLL;

// Returns when the caller quits, or when bankroll and credits are both 0.
void PLAY_MACHINE();

} // namespace machine
