// The daily tournament event.
//
// The run decides everything before it writes anything: the day counted (or the tournament
// ended, its winner filed and the next one started) becomes one set of changes to tournmnt.fil,
// tournmnt.ply and tournmnt.hst, committed under the journal tournmnt.jnl, which keeps the day
// it was made for, and then made in the order the steps have always had: on a counted day
// tournmnt.fil rewritten, then the players' marks cleared in place; on the last day the winner
// added to tournmnt.hst, then tournmnt.fil removed (or rewritten for the next tournament) and
// tournmnt.ply removed. The journal goes only once all of them are on the disk. A run that
// finds the journal of a run stopped after its commit makes the rest of those changes, which
// give the same bytes when made twice; when that run was today's it stops there, so the day is
// counted once, and when it was an earlier day's it goes on to count today. A run stopped
// before the commit changed nothing, and the next run does the whole day.
#include "tournament/daily_event.h"

#include "platform/atomic_file.h"
#include "platform/change_journal.h"
#include "platform/data_files.h"
#include "platform/data_lock.h"
#include "platform/little_endian.h"
#include "records/date_text.h"
#include "records/update_score_file.h"
#include "tournament/pending_runs.h"

#include <cstdint>

namespace tournament {

namespace {
constexpr std::int64_t DAILY_RUN_LOCK_BOUND_US = 30'000'000;
} // namespace

namespace {

// Where played_today stands in a TOURNAMENT_PLAYER record.
constexpr std::size_t PLAYED_TODAY_OFFSET = TOURNAMENT_PLAYER_SIZE - 2;
constexpr std::size_t MOST_HISTORY_FILE_BYTES = TOURNAMENT_WINNER_SIZE * 100000;

using platform::FileRead;

template<std::size_t N> std::vector<std::uint8_t> bytes_of(const std::array<std::uint8_t, N>& record)
{
    return { record.begin(), record.end() };
}

// The files as the run found them, each read once under the lock.
struct TournamentFiles {
    TOURNAMENT_INFO info;
    FileRead players;
    FileRead history;
    bool history_is_a_file = true;
};

// A history of ten winners is replaced by its last nine and the new one (the trimmed copy that
// temp.hst used to hold is written whole, as one atomic rewrite); a shorter or longer history
// gets the winner after its last whole record. A history that is not a file (a directory at its
// name) files nobody.
void stage_winner(platform::ChangeSet& changes, const TournamentFiles& files, const TOURNAMENT_WINNER& winner)
{
    if (files.history.state == FileRead::State::missing) {
        changes.put_record(HISTORY_FILE, 0, bytes_of(winner.encode()), true);
        return;
    }
    if (!files.history_is_a_file)
        return;
    const std::vector<std::uint8_t>& history = files.history.bytes;
    const std::size_t count = history.size() / TOURNAMENT_WINNER_SIZE;
    if (count != HISTORY_KEPT) {
        changes.put_record(HISTORY_FILE, count * TOURNAMENT_WINNER_SIZE, bytes_of(winner.encode()), true);
        return;
    }
    std::vector<std::uint8_t> trimmed(history.begin() + TOURNAMENT_WINNER_SIZE,
        history.begin() + static_cast<std::ptrdiff_t>(HISTORY_KEPT * TOURNAMENT_WINNER_SIZE));
    const auto added = winner.encode();
    trimmed.insert(trimmed.end(), added.begin(), added.end());
    changes.replace(HISTORY_FILE, std::move(trimmed));
}

// Every whole player record rewritten in place with played_today 0 and every other byte as it
// was (patched, not decoded and encoded again, so a name that fills its field stays exact).
void stage_cleared_marks(platform::ChangeSet& changes, const TournamentFiles& files)
{
    const std::vector<std::uint8_t>& players = files.players.bytes;
    const std::size_t count = players.size() / TOURNAMENT_PLAYER_SIZE;
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    for (std::size_t index = 0; index < count; ++index) {
        std::copy_n(players.begin() + static_cast<std::ptrdiff_t>(index * TOURNAMENT_PLAYER_SIZE),
            TOURNAMENT_PLAYER_SIZE, bytes.begin());
        if (TOURNAMENT_PLAYER::decode(bytes).played_today == 0)
            continue;
        platform::write_i16(bytes, PLAYED_TODAY_OFFSET, 0);
        changes.put_record(PLAYERS_FILE, index * TOURNAMENT_PLAYER_SIZE, bytes_of(bytes), false);
    }
}

// The last day: the winner is filed, then tournament play ends or the next tournament starts.
void stage_end(platform::ChangeSet& changes, const TournamentFiles& files, TOURNAMENT_INFO info)
{
    if (files.players.state == FileRead::State::read) {
        if (std::optional<TOURNAMENT_PLAYER> leader = leader_in(files.players.bytes)) {
            TOURNAMENT_WINNER winner;
            winner.start_date = info.start_date;
            winner.stop_date = records::DATE_TEXT();
            winner.winner_name = leader->name;
            winner.bankroll = leader->bankroll;
            stage_winner(changes, files, winner);
        }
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

using Outcome = DailyRunReport::Outcome;

// Reads the three files; false (with the report filled in) when the run must change nothing.
bool read_files(TournamentFiles& files, DailyRunReport& report)
{
    const FileRead info = platform::read_data_file(TOURNAMENT_INFO_FILE, TOURNAMENT_INFO_SIZE);
    if (info.state == FileRead::State::missing) {
        report.outcome = Outcome::no_tournament;
        return false;
    }
    // A tournmnt.fil that cannot be read whole gives no day to count from: the run leaves every
    // file as it is rather than count, end or delete a tournament it cannot see. An error of
    // the disk is told as such; a short or damaged file, or a directory at its name, is not one.
    if (info.state == FileRead::State::failed && info.problem.error != EISDIR) {
        report.outcome = Outcome::not_made;
        report.problem = info.problem;
        return false;
    }
    if (info.state != FileRead::State::read || info.bytes.size() < TOURNAMENT_INFO_SIZE) {
        report.outcome = Outcome::unreadable;
        return false;
    }
    std::array<std::uint8_t, TOURNAMENT_INFO_SIZE> record {};
    std::copy_n(info.bytes.begin(), TOURNAMENT_INFO_SIZE, record.begin());
    files.info = TOURNAMENT_INFO::decode(record);
    // The players and the history are read whole before anything is decided: a file that is
    // there and cannot be read now (a failing disk) must not count as an empty one, or the day
    // would clear no marks and the last day would file nobody and delete the players.
    files.players = platform::read_data_file(PLAYERS_FILE, MOST_PLAYERS_FILE_BYTES);
    files.history = platform::read_data_file(HISTORY_FILE, MOST_HISTORY_FILE_BYTES);
    files.history_is_a_file
        = files.history.state != FileRead::State::failed || files.history.problem.error != EISDIR;
    for (const FileRead* read : { &files.players, &files.history }) {
        if (read->state == FileRead::State::failed && read->problem.error != EISDIR) {
            report.outcome = Outcome::not_made;
            report.problem = read->problem;
            return false;
        }
    }
    return true;
}

// Today's run, with every pending journal finished.
void run_today(DailyRunReport& report)
{
    TournamentFiles files;
    if (!read_files(files, report))
        return;
    TOURNAMENT_INFO info = files.info;
    info.days_elapsed = static_cast<std::int16_t>(info.days_elapsed + 1);
    platform::ChangeSet changes;
    changes.set_label(today_label());
    // A temp.hst is the trimming copy of an earlier version's run that was stopped.
    if (platform::file_exists(TEMPORARY_HISTORY_FILE))
        changes.remove(TEMPORARY_HISTORY_FILE);
    const bool last_day = info.days_elapsed == info.duration_days;
    if (!last_day) {
        changes.replace(TOURNAMENT_INFO_FILE, bytes_of(info.encode()));
        stage_cleared_marks(changes, files);
        report.outcome = Outcome::day_counted;
        report.info = info;
    } else {
        stage_end(changes, files, info);
        report.outcome = info.auto_restart == 0 ? Outcome::ended : Outcome::begun_again;
        report.info = info;
        report.info.days_elapsed = 0;
    }
    const platform::CommitResult committed = platform::commit_changes(DAILY_RUN_JOURNAL, changes);
    if (committed.made())
        return;
    report.outcome
        = committed.outcome == platform::CommitOutcome::pending ? Outcome::pending : Outcome::not_made;
    report.problem = committed.problem;
}

} // namespace

DailyRunReport RUN_TOURNAMENT_EVENT()
{
    DailyRunReport report;
    // No caller waits on the daily run: it gives a busy save longer than a session would.
    platform::DataFilesLock lock(records::DATA_LOCK_FILE, DAILY_RUN_LOCK_BOUND_US);
    if (!lock.held()) {
        report.outcome = Outcome::not_made;
        report.problem = lock.problem();
        return report;
    }
    const FinishedRuns finished = finish_pending_runs();
    if (!finished.cleared()) {
        // The stopped run's changes are still to be made: today's would land under them.
        report.outcome = Outcome::not_made;
        report.problem = finished.problem;
        return report;
    }
    if (finished.daily_run_finished) {
        report.finished_stopped_run = true;
        report.stopped_run_day = finished.daily_run_day;
        // Today's run was the stopped one (a journal of an older version keeps no day, and was
        // always taken for today's): the day is counted.
        if (finished.daily_run_day.empty() || finished.daily_run_day == today_label()) {
            report.outcome = Outcome::finished_only;
            if (std::optional<TOURNAMENT_INFO> info = read_tournament_info())
                report.info = *info;
            return report;
        }
    }
    run_today(report);
    return report;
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
