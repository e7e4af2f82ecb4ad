// The caller's standing in the running tournament for this session: found and changed by the
// joining (tournament_entry.h), read and changed by the status screen (status_screens.h) and
// read by the end of the session, so that none of them needs another to keep it.
#pragma once

#include "platform/process_state.h"
#include <cstdint>

namespace tournament {

// The caller's standing in this session. There is no value 4.
enum TOURNAMENT_STATUS : std::uint8_t {
    TS_NONE = 0, // no tournmnt.fil when the session started
    TS_NOT_JOINED = 1, // a tournament runs and the caller is not a player
    TS_PLAYER = 2, // a player whose session today is not recorded yet
    TS_PLAYED_TODAY = 3, // a player whose session for this day is recorded already
    TS_JOINED_NOW = 5, // joined in this session; the record is written at its end
};

// The one status of the session.
inline platform::ProcessState<TOURNAMENT_STATUS> tournament_status_state { platform::ResetStage::session,
    TS_NONE };
inline constinit TOURNAMENT_STATUS& tournament_status = tournament_status_state.get();

} // namespace tournament
