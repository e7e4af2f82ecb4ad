// Handing a session's result in, and making every handed result at once.
#include "tournament/handed_results.h"

#include "platform/atomic_file.h"
#include "platform/byte_reader.h"
#include "platform/data_files.h"
#include "platform/data_lock.h"
#include "platform/held_note.h"
#include "records/score_file.h"
#include "records/update_score_file.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_files.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>

namespace tournament {

namespace {

// "VPR1", the moment (8 bytes), the bankroll (4), the three hand counts (2 each), the counting
// flag, the caller's name and the end date, each after its length (1 byte), then the tournament
// joined: found flag, start date (after its length), duration and restart (2 each) and whether
// the caller had a record; little-endian.
constexpr std::array<std::uint8_t, 4> RESULT_MAGIC = { 'V', 'P', 'R', '1' };
// "VPO1", the played-today flag, the error number (4 bytes), then the file's name and the
// detail text, each after its length.
constexpr std::array<std::uint8_t, 4> OUTCOME_MAGIC = { 'V', 'P', 'O', '1' };
constexpr std::size_t MOST_TEXT = 255;
constexpr std::size_t MOST_RESULT_BYTES = 4096;
constexpr std::string_view RESULT_START = "session.";
constexpr std::string_view RESULT_END = ".jnl";
constexpr std::string_view OUTCOME_END = ".out";
// Results one node's sessions may leave waiting for the lock at once.
constexpr int MOST_TURNS = 100;

void put_text(std::vector<std::uint8_t>& out, const std::string& text)
{
    const std::size_t length = std::min(text.size(), MOST_TEXT);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// "session.N.jnl" with N a node number; session.jnl itself is the journal of their making.
bool is_handed_result_name(std::string_view name)
{
    if (name.size() <= RESULT_START.size() + RESULT_END.size() || !name.starts_with(RESULT_START)
        || !name.ends_with(RESULT_END))
        return false;
    // The node's number, and the turn after a dot after the first.
    const std::string_view middle
        = name.substr(RESULT_START.size(), name.size() - RESULT_START.size() - RESULT_END.size());
    const std::size_t dot = middle.find('.');
    const auto number = [](std::string_view text) {
        return !text.empty() && text.size() <= 10
            && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot == std::string_view::npos ? number(middle)
                                         : number(middle.substr(0, dot)) && number(middle.substr(dot + 1));
}

std::vector<std::string> handed_result_names()
{
    std::vector<std::string> names = platform::names_in_working_directory(RESULT_START, RESULT_END);
    std::erase_if(names, [](const std::string& name) { return !is_handed_result_name(name); });
    return names;
}

std::string outcome_file_of(const std::string& result_file)
{
    return result_file.substr(0, result_file.size() - RESULT_END.size()) + std::string(OUTCOME_END);
}

// tournmnt.fil as the holder found it, read once: which tournament the results are added to.
struct TournamentNow {
    bool there = false;
    JoinedTournament joined; // found when it holds a whole record
    platform::FileProblem unread; // there and not readable now: every result waits

    // Why a result of the tournament the caller joined must not be added to this one.
    platform::FileProblem differs_from(const JoinedTournament& caller_joined) const
    {
        if (!there)
            return { TOURNAMENT_INFO_FILE, ENOENT, "gone, the tournament the caller joined has ended" };
        if (joined.found != caller_joined.found || joined.start_date != caller_joined.start_date
            || joined.duration_days != caller_joined.duration_days
            || joined.auto_restart != caller_joined.auto_restart)
            return { TOURNAMENT_INFO_FILE, ESTALE,
                "holds another tournament than the one the caller joined" };
        return {};
    }
};

TournamentNow read_tournament_now()
{
    TournamentNow now;
    const platform::FileRead read = platform::read_data_file(TOURNAMENT_INFO_FILE, TOURNAMENT_INFO_SIZE);
    if (read.state == platform::FileRead::State::missing)
        return now;
    now.there = true;
    if (read.state == platform::FileRead::State::failed) {
        now.unread = read.problem;
        return now;
    }
    if (read.bytes.size() >= TOURNAMENT_INFO_SIZE) {
        std::array<std::uint8_t, TOURNAMENT_INFO_SIZE> record {};
        std::copy_n(read.bytes.begin(), TOURNAMENT_INFO_SIZE, record.begin());
        const TOURNAMENT_INFO info = TOURNAMENT_INFO::decode(record);
        now.joined = { true, info.start_date, info.duration_days, info.auto_restart, false };
    }
    return now;
}

struct Handed {
    std::string file;
    std::optional<HANDED_RESULT> result; // none: damaged, or not one this program wrote
};

template<std::size_t N> std::vector<std::uint8_t> bytes_of(const std::array<std::uint8_t, N>& record)
{
    return { record.begin(), record.end() };
}

// tournmnt.ply as the holder found it, with the handed results laid over it in memory.
class PlayersInMemory {
public:
    PlayersInMemory()
    {
        const platform::FileRead read = platform::read_data_file(PLAYERS_FILE, MOST_PLAYERS_FILE_BYTES);
        if (read.state == platform::FileRead::State::missing && !platform::anything_at(PLAYERS_FILE))
            return;
        // A players' file that is there but cannot be read is left alone: a look-up that found
        // nobody in it would otherwise append a second record for a player it holds.
        if (read.state != platform::FileRead::State::read) {
            problem_ = read.problem.any() ? read.problem : platform::FileProblem { PLAYERS_FILE, EIO };
            return;
        }
        // A partial record after the last whole one is written over by the first append.
        bytes_.assign(read.bytes.begin(),
            read.bytes.begin()
                + static_cast<std::ptrdiff_t>(
                    read.bytes.size() / TOURNAMENT_PLAYER_SIZE * TOURNAMENT_PLAYER_SIZE));
        found_records_ = bytes_.size() / TOURNAMENT_PLAYER_SIZE;
    }

    const platform::FileProblem& problem() const { return problem_; }
    bool holds(const std::string& caller_name) const
    {
        return find_player_in(bytes_, caller_name).has_value();
    }

    // The session added to its player's total, or a first record; false when the player's day
    // was counted already.
    bool count(const HANDED_RESULT& result)
    {
        std::optional<FoundPlayer> found = find_player_in(bytes_, result.caller_name);
        if (!found) {
            const auto added = TOURNAMENT_PLAYER { result.caller_name, result.bankroll, 1 }.encode();
            bytes_.insert(bytes_.end(), added.begin(), added.end());
            return true;
        }
        TOURNAMENT_PLAYER& player = found->player;
        if (player.played_today == 1)
            return false;
        player.bankroll = added_to_total(player.bankroll, result.bankroll);
        player.played_today = 1;
        const auto bytes = player.encode();
        std::copy(bytes.begin(), bytes.end(),
            bytes_.begin() + static_cast<std::ptrdiff_t>(found->index * TOURNAMENT_PLAYER_SIZE));
        if (std::find(changed_.begin(), changed_.end(), found->index) == changed_.end())
            changed_.push_back(found->index);
        return true;
    }

    // Records rewritten in place, then every new one in a single append.
    void stage(platform::ChangeSet& changes) const
    {
        std::vector<std::size_t> changed = changed_;
        std::sort(changed.begin(), changed.end());
        for (std::size_t index : changed) {
            const auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(index * TOURNAMENT_PLAYER_SIZE);
            changes.put_record(PLAYERS_FILE, index * TOURNAMENT_PLAYER_SIZE,
                { start, start + static_cast<std::ptrdiff_t>(TOURNAMENT_PLAYER_SIZE) }, false);
        }
        const std::size_t appended_at = found_records_ * TOURNAMENT_PLAYER_SIZE;
        if (bytes_.size() > appended_at)
            changes.put_record(PLAYERS_FILE, appended_at,
                { bytes_.begin() + static_cast<std::ptrdiff_t>(appended_at), bytes_.end() }, true);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t found_records_ = 0;
    std::vector<std::size_t> changed_; // indices of found records (each a player counted)
    platform::FileProblem problem_;
};

} // namespace

std::vector<std::uint8_t> HANDED_RESULT::encode() const
{
    std::vector<std::uint8_t> out(RESULT_MAGIC.begin(), RESULT_MAGIC.end());
    platform::put_number(out, static_cast<std::uint64_t>(handed_at), 8);
    platform::put_number(out, static_cast<std::uint32_t>(bankroll), 4);
    platform::put_number(out, hands.royal_flush, 2);
    platform::put_number(out, hands.straight_flush, 2);
    platform::put_number(out, hands.four_of_a_kind, 2);
    out.push_back(counts ? 1 : 0);
    put_text(out, caller_name);
    put_text(out, end_date);
    out.push_back(joined.found ? 1 : 0);
    put_text(out, joined.start_date);
    platform::put_number(out, static_cast<std::uint16_t>(joined.duration_days), 2);
    platform::put_number(out, static_cast<std::uint16_t>(joined.auto_restart), 2);
    out.push_back(joined.caller_had_record ? 1 : 0);
    return out;
}

std::optional<HANDED_RESULT> HANDED_RESULT::decode(const std::vector<std::uint8_t>& bytes)
{
    platform::ByteReader reader(bytes);
    HANDED_RESULT result;
    std::uint64_t moment = 0, bankroll = 0, royal = 0, straight = 0, four = 0, counts = 0;
    std::uint64_t found = 0, duration = 0, restart = 0, had_record = 0;
    if (!reader.magic(RESULT_MAGIC) || !reader.number(moment, 8) || !reader.number(bankroll, 4)
        || !reader.number(royal, 2) || !reader.number(straight, 2) || !reader.number(four, 2)
        || !reader.number(counts, 1) || counts > 1 || !reader.text(result.caller_name)
        || !reader.text(result.end_date) || !reader.number(found, 1) || found > 1
        || !reader.text(result.joined.start_date) || !reader.number(duration, 2) || !reader.number(restart, 2)
        || !reader.number(had_record, 1) || had_record > 1 || !reader.at_end())
        return std::nullopt;
    result.joined.found = found == 1;
    result.joined.duration_days = static_cast<std::int16_t>(static_cast<std::uint16_t>(duration));
    result.joined.auto_restart = static_cast<std::int16_t>(static_cast<std::uint16_t>(restart));
    result.joined.caller_had_record = had_record == 1;
    result.handed_at = static_cast<std::int64_t>(moment);
    result.bankroll = static_cast<std::int32_t>(static_cast<std::uint32_t>(bankroll));
    result.hands = { static_cast<std::uint16_t>(royal), static_cast<std::uint16_t>(straight),
        static_cast<std::uint16_t>(four) };
    result.counts = counts == 1;
    return result;
}

std::vector<std::uint8_t> RESULT_OUTCOME::encode() const
{
    std::vector<std::uint8_t> out(OUTCOME_MAGIC.begin(), OUTCOME_MAGIC.end());
    out.push_back(played_today ? 1 : 0);
    platform::put_number(out, static_cast<std::uint32_t>(problem.error), 4);
    put_text(out, problem.file);
    put_text(out, problem.detail);
    return out;
}

std::optional<RESULT_OUTCOME> RESULT_OUTCOME::decode(const std::vector<std::uint8_t>& bytes)
{
    platform::ByteReader reader(bytes);
    RESULT_OUTCOME outcome;
    std::uint64_t played = 0, error = 0;
    if (!reader.magic(OUTCOME_MAGIC) || !reader.number(played, 1) || played > 1 || !reader.number(error, 4)
        || !reader.text(outcome.problem.file) || !reader.text(outcome.problem.detail) || !reader.at_end())
        return std::nullopt;
    outcome.played_today = played == 1;
    outcome.problem.error = static_cast<int>(static_cast<std::uint32_t>(error));
    return outcome;
}

std::string handed_result_file(int node, int turn)
{
    return std::string(RESULT_START) + std::to_string(node) + (turn > 0 ? "." + std::to_string(turn) : "")
        + std::string(RESULT_END);
}

std::string result_outcome_file(int node, int turn)
{
    return outcome_file_of(handed_result_file(node, turn));
}

std::string outcome_file_for(const std::string& result_file)
{
    return outcome_file_of(result_file);
}

std::string free_result_file(int node)
{
    for (int turn = 0; turn < MOST_TURNS; ++turn) {
        const std::string file = handed_result_file(node, turn);
        if (!platform::anything_at(file.c_str()))
            return file;
    }
    return handed_result_file(node);
}

platform::CommitResult hand_in_result(int node, const HANDED_RESULT& result)
{
    return hand_in_result_as(handed_result_file(node), result);
}

platform::CommitResult hand_in_result_as(const std::string& file, const HANDED_RESULT& result)
{
    // Something there under the name (an earlier session's result of the turn, which no holder
    // could make yet) is never written over: the link refuses it (EEXIST).
    const std::vector<std::uint8_t> bytes = result.encode();
    if (platform::FileProblem problem = platform::create_file_durably(file, bytes); problem.any()) {
        if (problem.error == EEXIST)
            return { platform::CommitOutcome::not_committed, problem };
        // The link may have gone through with only the directory's sync failing: a result that
        // is there stands, and is made by whoever holds the lock next.
        if (platform::read_whole_file(file, MOST_RESULT_BYTES) == bytes)
            return { platform::CommitOutcome::pending, problem };
        return { platform::CommitOutcome::not_committed, problem };
    }
    return { platform::CommitOutcome::pending, {} };
}

std::vector<std::string> waiting_result_files()
{
    std::vector<std::string> names = handed_result_names();
    std::sort(names.begin(), names.end());
    return names;
}

bool handed_results_waiting()
{
    return !handed_result_names().empty();
}

platform::CommitResult make_handed_results()
{
    assert(platform::holding_data_files_lock());
    std::vector<Handed> handed;
    platform::FileProblem unread;
    for (const std::string& file : handed_result_names()) {
        const platform::FileRead read = platform::read_data_file(file, MOST_RESULT_BYTES + 1);
        // One that cannot be read now is made by a later holder, after the others; until then it
        // is pending like a journal that cannot be finished.
        if (read.state == platform::FileRead::State::failed) {
            if (!unread.any())
                unread = read.problem;
            continue;
        }
        if (read.state == platform::FileRead::State::read)
            handed.push_back({ file, HANDED_RESULT::decode(read.bytes) });
    }
    if (handed.empty())
        return { unread.any() ? platform::CommitOutcome::pending : platform::CommitOutcome::made, unread };
    std::stable_sort(handed.begin(), handed.end(), [](const Handed& a, const Handed& b) {
        const std::int64_t a_at = a.result ? a.result->handed_at : 0;
        const std::int64_t b_at = b.result ? b.result->handed_at : 0;
        return a_at != b_at ? a_at < b_at : a.file < b.file;
    });

    const records::ScoreFileContents stored = records::read_score_file();
    records::SCORE_RECORDS record = stored.record;
    bool highest_bankroll_found = stored.highest_bankroll_found;
    const bool score_readable = stored.state != records::ScoreFileState::unreadable;
    PlayersInMemory players;
    const TournamentNow tournament_now = read_tournament_now();

    // A file that is there and cannot be read now (a failing disk, a file the door may not open)
    // holds every result back: made without it, the results would be lost to it for good, and
    // left, they are made by the first holder that can read it. The sysop's log names it.
    const bool any_counts = std::any_of(handed.begin(), handed.end(),
        [](const Handed& entry) { return entry.result && entry.result->counts; });
    if (!score_readable)
        return { platform::CommitOutcome::pending, stored.problem };
    if (any_counts && players.problem().any())
        return { platform::CommitOutcome::pending, players.problem() };
    if (any_counts && tournament_now.unread.any())
        return { platform::CommitOutcome::pending, tournament_now.unread };

    platform::ChangeSet changes;
    std::vector<std::pair<std::string, RESULT_OUTCOME>> outcomes;
    for (const Handed& entry : handed) {
        if (!entry.result)
            continue;
        const HANDED_RESULT& result = *entry.result;
        RESULT_OUTCOME outcome;
        records::add_session_to_record(record, highest_bankroll_found,
            { result.caller_name, result.bankroll, result.hands, result.end_date });
        if (result.counts) {
            // Only into the tournament the caller joined, and only beside the caller's record
            // when the caller had one: not among the players of one erased or begun anew.
            outcome.problem = tournament_now.differs_from(result.joined);
            if (!outcome.problem.any() && result.joined.caller_had_record
                && !players.holds(result.caller_name))
                outcome.problem = { PLAYERS_FILE, ESTALE,
                    "no longer holds the caller's record, the tournament was begun anew" };
            if (!outcome.problem.any())
                outcome.played_today = !players.count(result);
        }
        outcomes.emplace_back(outcome_file_of(entry.file), outcome);
    }
    // The files first, then the outcomes, then the handed results go: a result is gone only once
    // everything it brought is made.
    if (!outcomes.empty()) {
        const auto bytes = record.encode();
        changes.replace(records::SCORE_FILE, bytes_of(bytes));
    }
    players.stage(changes);
    for (const auto& [file, outcome] : outcomes)
        changes.note(file, outcome.encode());
    for (const Handed& entry : handed)
        changes.remove(entry.file);
    const platform::CommitResult made = platform::commit_changes(records::SESSION_END_JOURNAL, changes);
    if (made.made() && unread.any())
        return { platform::CommitOutcome::pending, unread };
    return made;
}

void remove_left_outcomes()
{
    platform::remove_unheld_notes(RESULT_START, OUTCOME_END);
}

} // namespace tournament
