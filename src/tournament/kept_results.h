// A session's result that its end could not save because the data files' lock stayed held (a
// stuck run, or the session ended while it waited): what the session did (the caller, the final
// bankroll, its big hands, its tournament standing and the day), not the files it would have
// written, kept durably in a file of its own. The next run that holds the lock applies it to the
// files as they stand then, so a result kept without the lock never writes over the result of a
// session that saved in the meantime.
#pragma once

#include "machine/cards.h"
#include "platform/file_problem.h"
#include "tournament/tournament_entry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tournament {

struct SessionResult {
    std::string caller_name;
    std::int32_t bankroll = 0;
    machine::SESSION_HANDS_FLAGS hands;
    TOURNAMENT_STATUS tournament_status = TS_NONE;
    std::string date_text; // the day the session ended, as the records files keep it
};

// A kept result's bytes: a mark, the fields, and a check sum over them.
inline constexpr std::size_t SESSION_RESULT_SIZE = 64;
std::array<std::uint8_t, SESSION_RESULT_SIZE> encode_session_result(const SessionResult& result);
// Null for bytes this program did not write whole.
std::optional<SessionResult> decode_session_result(std::span<const std::uint8_t> bytes);

// This session's result as it stands now (the door's caller, the machine's money and hands, the
// tournament status and today's date).
SessionResult this_session_result();

// Writes the result under a name no other run uses (result.HOST.PID.RANDOM.jnl) and syncs it and
// the directory, without the lock: nothing else writes that name. No problem when it is on the
// disk.
platform::FileProblem keep_session_result(const SessionResult& result);

// Called with the data files' lock held, after the session-end journal is finished: each kept
// result is applied to score.fil and tournmnt.ply read afresh, and removed in the same journal,
// so it counts exactly once however the run is stopped. A file of that name this program did
// not write whole is removed. The problem of a result that is still pending.
platform::FileProblem apply_kept_results();

// How many kept results wait for the next run.
std::size_t kept_result_count();

} // namespace tournament
