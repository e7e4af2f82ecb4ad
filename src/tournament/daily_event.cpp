// The daily tournament event.
#include "tournament/daily_event.h"

#include <cstdio>
#include <unistd.h>

#include "platform/data_files.h"
#include "records/date_text.h"

namespace tournament {

namespace {

using platform::file_exists;

// Replaces a history of ten winners by its last nine and the new one. The copy is built in
// temp.hst, emptied first in case an interrupted run left one behind, and then renamed over
// tournmnt.hst, so at every moment one whole history exists. On any failure the old history
// stays as it was and the winner is not filed.
void file_winner_in_full_history(RecordFile& history, const TOURNAMENT_WINNER& winner)
{
    RecordFile trimmed(TEMPORARY_HISTORY_FILE, RecordFile::Access::truncate);
    if (!trimmed.is_open())
        return;
    bool ok = true;
    std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> bytes {};
    for (std::size_t index = 1; ok && index < HISTORY_KEPT; ++index)
        ok = history.read(index, bytes) && trimmed.append(bytes);
    ok = ok && trimmed.append(winner.encode());
    ok = trimmed.close() && ok;
    if (!ok || std::rename(TEMPORARY_HISTORY_FILE, HISTORY_FILE) != 0)
        unlink(TEMPORARY_HISTORY_FILE);
}

void file_winner(const TOURNAMENT_WINNER& winner)
{
    if (!file_exists(HISTORY_FILE)) {
        append_winner(winner);
        return;
    }
    RecordFile history(HISTORY_FILE, RecordFile::Access::read);
    if (!history.is_open())
        return;
    if (history.count(TOURNAMENT_WINNER_SIZE) == HISTORY_KEPT) {
        file_winner_in_full_history(history, winner);
        return;
    }
    history.close();
    append_winner(winner);
}

// Days before the last: the count goes on and every player's next session counts again.
void count_day(const TOURNAMENT_INFO& info)
{
    write_tournament_info(info);
    clear_played_today_marks();
}

// The last day: the winner is filed, then tournament play ends or the next tournament starts.
void end_tournament(TOURNAMENT_INFO info)
{
    if (file_exists(PLAYERS_FILE)) {
        if (std::optional<TOURNAMENT_WINNER> winner = PICK_TOURNAMENT_WINNER())
            file_winner(*winner);
    }
    if (info.auto_restart == 0) {
        platform::remove_file(TOURNAMENT_INFO_FILE);
        platform::remove_file(PLAYERS_FILE);
        return;
    }
    info.start_date = records::DATE_TEXT();
    info.days_elapsed = 0;
    if (!write_tournament_info(info))
        return;
    // Everyone starts the new tournament as a non-player.
    platform::remove_file(PLAYERS_FILE);
}

} // namespace

void RUN_TOURNAMENT_EVENT()
{
    if (!file_exists(TOURNAMENT_INFO_FILE))
        return;
    // A tournmnt.fil that cannot be read whole gives no day to count from: the run leaves every
    // file as it is rather than count, end or delete a tournament it cannot see.
    std::optional<TOURNAMENT_INFO> info = read_tournament_info();
    if (!info)
        return;
    info->days_elapsed = static_cast<std::int16_t>(info->days_elapsed + 1);
    if (info->days_elapsed != info->duration_days)
        count_day(*info);
    else
        end_tournament(*info);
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
