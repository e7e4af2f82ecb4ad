// The caller's money as the session keeps it: the cash that bets come from and redeemed credits
// go to, the sum it starts with and the cap no sum passes. The play loop changes it, the
// machine's screen shows it and the end of the session reads it, so none of them reaches the
// others for it.
#pragma once

#include <cstdint>

#include "platform/process_state.h"

namespace machine {

inline constexpr std::int32_t STARTING_BANKROLL = 50;
inline constexpr std::int32_t MONEY_CAP = 99'000'000;

// The caller's cash: coins for bets come from here, redeemed credits go here.
inline platform::ProcessState<std::int32_t> session_bankroll_state { platform::ResetStage::session,
    STARTING_BANKROLL };
inline constinit std::int32_t& session_bankroll = session_bankroll_state.get();

} // namespace machine
