// The daily tournament event.
//
// The run decides everything before it writes anything: the day counted (or the tournament
// ended, its winner filed and the next one started) becomes one set of changes to tournmnt.fil,
// tournmnt.ply and tournmnt.hst, committed under the journal tournmnt.jnl and then made in the
// order the steps have always had: on a counted day tournmnt.fil rewritten, then the players'
// marks cleared in place; on the last day the winner added to tournmnt.hst, then tournmnt.fil
// removed (or rewritten for the next tournament) and tournmnt.ply removed. A run that finds the journal was
// stopped after its commit: it makes the rest of those changes, which give the same bytes when
// made twice, removes the journal and stops there, so the day is counted once. A run stopped
// before the commit changed nothing, and the next run does the whole day.
#include "tournament/daily_event.h"

#include "platform/change_journal.h"
#include "platform/data_files.h"
#include "platform/little_endian.h"
#include "records/date_text.h"
#include "records/update_score_file.h"

namespace tournament {

namespace {

// Where played_today stands in a TOURNAMENT_PLAYER record.
constexpr std::size_t PLAYED_TODAY_OFFSET = TOURNAMENT_PLAYER_SIZE - 2;

using platform::file_exists;

template<std::size_t N> std::vector<std::uint8_t> bytes_of(const std::array<std::uint8_t, N>& record)
{
    return { record.begin(), record.end() };
}

// A history of ten winners is replaced by its last nine and the new one (the trimmed copy that
// temp.hst used to hold is written whole, as one atomic rewrite); a shorter or longer history
// gets the winner after its last whole record. A history that cannot be read files nobody.
void stage_winner(platform::ChangeSet& changes, const TOURNAMENT_WINNER& winner)
{
    if (!file_exists(HISTORY_FILE)) {
        changes.put_record(HISTORY_FILE, 0, bytes_of(winner.encode()), true);
        return;
    }
    RecordFile history(HISTORY_FILE, RecordFile::Access::read);
    if (!history.is_open() || !platform::regular_file_exists(HISTORY_FILE))
        return;
    const std::size_t count = history.count(TOURNAMENT_WINNER_SIZE);
    if (count != HISTORY_KEPT) {
        changes.put_record(HISTORY_FILE, count * TOURNAMENT_WINNER_SIZE, bytes_of(winner.encode()), true);
        return;
    }
    std::vector<std::uint8_t> trimmed;
    std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> bytes {};
    for (std::size_t index = 1; index < HISTORY_KEPT; ++index) {
        if (!history.read(index, bytes))
            return;
        trimmed.insert(trimmed.end(), bytes.begin(), bytes.end());
    }
    const auto added = winner.encode();
    trimmed.insert(trimmed.end(), added.begin(), added.end());
    changes.replace(HISTORY_FILE, std::move(trimmed));
}

// Every whole player record rewritten in place with played_today 0 and every other byte as it
// was (patched, not decoded and encoded again, so a name that fills its field stays exact).
void stage_cleared_marks(platform::ChangeSet& changes)
{
    RecordFile players(PLAYERS_FILE, RecordFile::Access::read);
    if (!players.is_open())
        return;
    const std::size_t count = players.count(TOURNAMENT_PLAYER_SIZE);
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    for (std::size_t index = 0; index < count && players.read(index, bytes); ++index) {
        if (TOURNAMENT_PLAYER::decode(bytes).played_today == 0)
            continue;
        platform::write_i16(bytes, PLAYED_TODAY_OFFSET, 0);
        changes.put_record(PLAYERS_FILE, index * TOURNAMENT_PLAYER_SIZE, bytes_of(bytes), false);
    }
}

// Days before the last: the count goes on and every player's next session counts again.
void stage_day(platform::ChangeSet& changes, const TOURNAMENT_INFO& info)
{
    changes.replace(TOURNAMENT_INFO_FILE, bytes_of(info.encode()));
    stage_cleared_marks(changes);
}

// The last day: the winner is filed, then tournament play ends or the next tournament starts.
void stage_end(platform::ChangeSet& changes, TOURNAMENT_INFO info)
{
    if (file_exists(PLAYERS_FILE)) {
        if (std::optional<TOURNAMENT_WINNER> winner = PICK_TOURNAMENT_WINNER())
            stage_winner(changes, *winner);
    }
    if (info.auto_restart == 0) {
        changes.remove(TOURNAMENT_INFO_FILE);
        changes.remove(PLAYERS_FILE);
        return;
    }
    info.start_date = records::DATE_TEXT();
    info.days_elapsed = 0;
    changes.replace(TOURNAMENT_INFO_FILE, bytes_of(info.encode()));
    // Everyone starts the new tournament as a non-player.
    changes.remove(PLAYERS_FILE);
}

} // namespace

bool finish_interrupted_runs()
{
    // A session's end that was stopped part way is finished first: its player's record belongs
    // to the day being counted.
    platform::finish_pending_changes(records::SESSION_END_JOURNAL);
    return platform::finish_pending_changes(DAILY_RUN_JOURNAL);
}

void RUN_TOURNAMENT_EVENT()
{
    if (finish_interrupted_runs())
        return;
    if (!file_exists(TOURNAMENT_INFO_FILE))
        return;
    // A tournmnt.fil that cannot be read whole gives no day to count from: the run leaves every
    // file as it is rather than count, end or delete a tournament it cannot see.
    std::optional<TOURNAMENT_INFO> info = read_tournament_info();
    if (!info)
        return;
    info->days_elapsed = static_cast<std::int16_t>(info->days_elapsed + 1);
    platform::ChangeSet changes;
    // A temp.hst is the trimming copy of an earlier version's run that was stopped.
    if (file_exists(TEMPORARY_HISTORY_FILE))
        changes.remove(TEMPORARY_HISTORY_FILE);
    if (info->days_elapsed != info->duration_days)
        stage_day(changes, *info);
    else
        stage_end(changes, *info);
    platform::commit_changes(DAILY_RUN_JOURNAL, changes);
}

std::optional<TOURNAMENT_WINNER> PICK_TOURNAMENT_WINNER()
{
    std::optional<TOURNAMENT_INFO> info = read_tournament_info();
    std::optional<TOURNAMENT_PLAYER> leader = FIND_LEADER();
    if (!info || !leader)
        return std::nullopt;
    TOURNAMENT_WINNER winner;
    winner.start_date = info->start_date;
    winner.stop_date = records::DATE_TEXT();
    winner.winner_name = leader->name;
    winner.bankroll = leader->bankroll;
    return winner;
}

} // namespace tournament
