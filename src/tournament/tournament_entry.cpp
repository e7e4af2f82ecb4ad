// Joining a tournament and recording a session's result.
#include "tournament/tournament_entry.h"

#include "records/update_score_file.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "door/ask_yes_no.h"
#include "door/door_info.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "machine/bankroll.h"
#include "platform/atomic_file.h"
#include "platform/data_files.h"
#include "platform/data_lock.h"
#include "platform/pc_colours.h"
#include "tournament/status_screens.h"
#include "tournament/tournament_files.h"

namespace tournament {

namespace {

constexpr int INVITATION_ROW = 11;
constexpr int INVITATION_COLUMN = 14;
constexpr std::string_view INVITATION = "A Vorlane Poker Tournament is currently in progress!";
constexpr int QUESTION_ROW = 13;
constexpr int QUESTION_COLUMN = 19;
constexpr std::string_view QUESTION = "Do you wish to join the tournament? <Y/n> ";

using platform::file_exists;

// The caller's name exactly as the BBS gave it: it is matched and stored byte for byte.
std::string caller_name()
{
    return std::string(door::door_info.caller_name.view());
}

// The caller's standing from the players' file: not a player, or a player who has or has not
// played since the last daily run.
TOURNAMENT_STATUS standing_in_players_file()
{
    if (!file_exists(PLAYERS_FILE))
        return TS_NOT_JOINED;
    std::optional<FoundPlayer> found = FIND_PLAYER(caller_name());
    if (!found)
        return TS_NOT_JOINED;
    return found->player.played_today == 1 ? TS_PLAYED_TODAY : TS_PLAYER;
}

JoinedTournament tournament_now()
{
    const std::optional<TOURNAMENT_INFO> info = read_tournament_info();
    if (!info)
        return {};
    return { true, info->start_date, info->duration_days, info->auto_restart };
}

bool same_tournament(const JoinedTournament& one, const JoinedTournament& other)
{
    // The caller's record is not part of what tells one tournament from another.
    return one.found == other.found && one.start_date == other.start_date
        && one.duration_days == other.duration_days && one.auto_restart == other.auto_restart;
}

} // namespace

// The tournament the session found at its start is still the one in tournmnt.fil: one erased,
// ended or begun anew by the setup tool or a daily run while the caller played is not, and the
// result must not be written among another tournament's players.
platform::FileProblem tournament_changed_since(const JoinedTournament& joined)
{
    if (!file_exists(TOURNAMENT_INFO_FILE)) {
        if (errno != ENOENT && errno != ENOTDIR)
            return platform::problem_with(TOURNAMENT_INFO_FILE);
        return { TOURNAMENT_INFO_FILE, ENOENT, "gone, the tournament the caller joined has ended" };
    }
    if (!same_tournament(tournament_now(), joined))
        return { TOURNAMENT_INFO_FILE, ESTALE, "holds another tournament than the one the caller joined" };
    return {};
}

namespace {

bool caller_wants_to_join()
{
    door::CLEAR_SCREEN();
    door::SET_COLOUR(platform::COLOUR_LIGHT_GREEN);
    door::MOVE_CURSOR(INVITATION_ROW, INVITATION_COLUMN);
    door::SEND_TEXT(INVITATION);
    door::SET_COLOUR(platform::COLOUR_YELLOW);
    door::MOVE_CURSOR(QUESTION_ROW, QUESTION_COLUMN);
    door::SEND_TEXT(QUESTION);
    return door::ASK_YES_NO() == 1;
}

} // namespace

std::int32_t added_to_total(std::int32_t total, std::int32_t session_result)
{
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    std::int64_t sum = static_cast<std::int64_t>(total) + session_result;
    if (sum > highest)
        sum = highest;
    if (sum < lowest)
        sum = lowest;
    return static_cast<std::int32_t>(sum);
}

TOURNAMENT_STATUS JOIN_TOURNAMENT()
{
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    // Only the file's existence says that a tournament runs; what it holds is the status
    // screen's business, and what tells it from a later one the save's.
    if (!file_exists(TOURNAMENT_INFO_FILE)) {
        if (errno != ENOENT && errno != ENOTDIR)
            tournament_unreadable_at_start = platform::problem_with(TOURNAMENT_INFO_FILE);
        tournament_status = TS_NONE;
        return tournament_status;
    }
    joined_tournament = tournament_now();
    tournament_status = standing_in_players_file();
    joined_tournament.caller_had_record
        = tournament_status == TS_PLAYER || tournament_status == TS_PLAYED_TODAY;
    if (tournament_status == TS_NOT_JOINED && caller_wants_to_join())
        tournament_status = TS_JOINED_NOW;
    SHOW_TOURNAMENT_STATUS(StatusMoment::at_start);
    return tournament_status;
}

void stage_tournament_result(platform::ChangeSet& changes, platform::FileProblem& problem)
{
    // The session's own save: the tournament must still be the one the caller joined.
    if (tournament_status == TS_PLAYER || tournament_status == TS_JOINED_NOW) {
        if (platform::FileProblem changed = tournament_changed_since(joined_tournament); changed.any()) {
            problem = changed;
            return;
        }
    }
    stage_tournament_result(tournament_status, caller_name(), machine::session_bankroll, changes, problem);
}

void stage_tournament_result(TOURNAMENT_STATUS& status, const std::string& name, std::int32_t bankroll,
    platform::ChangeSet& changes, platform::FileProblem& problem)
{
    if (status != TS_PLAYER && status != TS_JOINED_NOW)
        return;
    const TOURNAMENT_PLAYER first_record { name, bankroll, 1 };
    auto put = [&](std::uint64_t offset, const TOURNAMENT_PLAYER& player, bool ends_file) {
        const auto bytes = player.encode();
        changes.put_record(PLAYERS_FILE, offset, { bytes.begin(), bytes.end() }, ends_file);
    };
    const platform::FileRead players = platform::read_data_file(PLAYERS_FILE, MOST_PLAYERS_FILE_BYTES);
    const platform::FileProblem record_gone { PLAYERS_FILE, ESTALE,
        "no longer holds the caller's record, the tournament was begun anew" };
    if (players.state == platform::FileRead::State::missing && !platform::anything_at(PLAYERS_FILE)) {
        if (joined_tournament.caller_had_record)
            problem = record_gone;
        else
            put(0, first_record, true);
        return;
    }
    // A players' file that is there but cannot be read is left alone: a look-up that found
    // nobody in it would otherwise append a second record for a player it holds.
    if (players.state != platform::FileRead::State::read) {
        problem = players.problem.any() ? players.problem : platform::FileProblem { PLAYERS_FILE, EIO };
        return;
    }
    std::optional<FoundPlayer> found = find_player_in(players.bytes, first_record.name);
    if (!found && joined_tournament.caller_had_record) {
        problem = record_gone;
        return;
    }
    if (!found) {
        // The end of the last whole record: a partial one after it is written over.
        const std::size_t whole = players.bytes.size() / TOURNAMENT_PLAYER_SIZE;
        put(whole * TOURNAMENT_PLAYER_SIZE, first_record, true);
        return;
    }
    TOURNAMENT_PLAYER& player = found->player;
    // Counted since the look-up at the start of the session (by a session on another node, or
    // a look-up that could not read the file): a day counts once.
    if (player.played_today == 1) {
        status = TS_PLAYED_TODAY;
        return;
    }
    player.bankroll = added_to_total(player.bankroll, bankroll);
    player.played_today = 1;
    put(found->index * TOURNAMENT_PLAYER_SIZE, player, false);
}

void RECORD_TOURNAMENT_RESULT()
{
    platform::ChangeSet changes;
    platform::FileProblem unread;
    platform::DataFilesLock lock(records::DATA_LOCK_FILE);
    if (!lock.held() || !platform::finish_pending_changes(records::SESSION_END_JOURNAL).cleared())
        return;
    stage_tournament_result(changes, unread);
    platform::commit_changes(records::SESSION_END_JOURNAL, changes);
}

} // namespace tournament
