// The tournament files' record codecs and the readers and writers that every tournament step
// shares: counting, looking up a player, finding the leader, rewriting a record in place.
#include "tournament/tournament_files.h"

#include "platform/atomic_file.h"
#include "platform/little_endian.h"

#include <algorithm>

namespace tournament {

namespace {

// TOURNAMENT_INFO, 26 bytes.
constexpr std::size_t INFO_START_DATE = 0;
constexpr std::size_t INFO_START_DATE_WIDTH = 20;
constexpr std::size_t INFO_DURATION_DAYS = 20;
constexpr std::size_t INFO_AUTO_RESTART = 22;
constexpr std::size_t INFO_DAYS_ELAPSED = 24;
static_assert(INFO_DAYS_ELAPSED + 2 == TOURNAMENT_INFO_SIZE);

// TOURNAMENT_PLAYER, 41 bytes.
constexpr std::size_t PLAYER_NAME = 0;
constexpr std::size_t PLAYER_NAME_WIDTH = 35;
constexpr std::size_t PLAYER_BANKROLL = 35;
constexpr std::size_t PLAYER_PLAYED_TODAY = 39;
static_assert(PLAYER_PLAYED_TODAY + 2 == TOURNAMENT_PLAYER_SIZE);

// TOURNAMENT_WINNER, 79 bytes.
constexpr std::size_t WINNER_START_DATE = 0;
constexpr std::size_t WINNER_STOP_DATE = 20;
constexpr std::size_t WINNER_DATE_WIDTH = 20;
constexpr std::size_t WINNER_NAME = 40;
constexpr std::size_t WINNER_NAME_WIDTH = 35;
constexpr std::size_t WINNER_BANKROLL = 75;
static_assert(WINNER_BANKROLL + 4 == TOURNAMENT_WINNER_SIZE);

} // namespace

std::array<std::uint8_t, TOURNAMENT_INFO_SIZE> TOURNAMENT_INFO::encode() const
{
    std::array<std::uint8_t, TOURNAMENT_INFO_SIZE> bytes {};
    platform::write_text(bytes, INFO_START_DATE, INFO_START_DATE_WIDTH, start_date);
    platform::write_i16(bytes, INFO_DURATION_DAYS, duration_days);
    platform::write_i16(bytes, INFO_AUTO_RESTART, auto_restart);
    platform::write_i16(bytes, INFO_DAYS_ELAPSED, days_elapsed);
    return bytes;
}

TOURNAMENT_INFO TOURNAMENT_INFO::decode(const std::array<std::uint8_t, TOURNAMENT_INFO_SIZE>& bytes)
{
    TOURNAMENT_INFO info;
    info.start_date = platform::read_text(bytes, INFO_START_DATE, INFO_START_DATE_WIDTH);
    info.duration_days = platform::read_i16(bytes, INFO_DURATION_DAYS);
    info.auto_restart = platform::read_i16(bytes, INFO_AUTO_RESTART);
    info.days_elapsed = platform::read_i16(bytes, INFO_DAYS_ELAPSED);
    return info;
}

std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> TOURNAMENT_PLAYER::encode() const
{
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    platform::write_text(bytes, PLAYER_NAME, PLAYER_NAME_WIDTH, name);
    platform::write_i32(bytes, PLAYER_BANKROLL, bankroll);
    platform::write_i16(bytes, PLAYER_PLAYED_TODAY, played_today);
    return bytes;
}

TOURNAMENT_PLAYER TOURNAMENT_PLAYER::decode(const std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE>& bytes)
{
    TOURNAMENT_PLAYER player;
    player.name = platform::read_text(bytes, PLAYER_NAME, PLAYER_NAME_WIDTH);
    player.bankroll = platform::read_i32(bytes, PLAYER_BANKROLL);
    player.played_today = platform::read_i16(bytes, PLAYER_PLAYED_TODAY);
    return player;
}

std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> TOURNAMENT_WINNER::encode() const
{
    std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> bytes {};
    platform::write_text(bytes, WINNER_START_DATE, WINNER_DATE_WIDTH, start_date);
    platform::write_text(bytes, WINNER_STOP_DATE, WINNER_DATE_WIDTH, stop_date);
    platform::write_text(bytes, WINNER_NAME, WINNER_NAME_WIDTH, winner_name);
    platform::write_i32(bytes, WINNER_BANKROLL, bankroll);
    return bytes;
}

TOURNAMENT_WINNER TOURNAMENT_WINNER::decode(const std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE>& bytes)
{
    TOURNAMENT_WINNER winner;
    winner.start_date = platform::read_text(bytes, WINNER_START_DATE, WINNER_DATE_WIDTH);
    winner.stop_date = platform::read_text(bytes, WINNER_STOP_DATE, WINNER_DATE_WIDTH);
    winner.winner_name = platform::read_text(bytes, WINNER_NAME, WINNER_NAME_WIDTH);
    winner.bankroll = platform::read_i32(bytes, WINNER_BANKROLL);
    return winner;
}

std::size_t COUNT_RECORDS(const char* file, std::size_t record_size)
{
    RecordFile records(file, RecordFile::Access::read);
    return records.count(record_size);
}

std::optional<FoundPlayer> FIND_PLAYER(const std::string& caller_name)
{
    RecordFile players(PLAYERS_FILE, RecordFile::Access::read);
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    for (std::size_t index = 0; players.read(index, bytes); ++index) {
        TOURNAMENT_PLAYER player = TOURNAMENT_PLAYER::decode(bytes);
        if (player.name == caller_name)
            return FoundPlayer { std::move(player), index };
    }
    return std::nullopt;
}

std::optional<TOURNAMENT_PLAYER> FIND_LEADER()
{
    RecordFile players(PLAYERS_FILE, RecordFile::Access::read);
    std::size_t count = players.count(TOURNAMENT_PLAYER_SIZE);
    if (count == 0)
        return std::nullopt;
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    std::int32_t best_bankroll = 0;
    std::size_t best_index = 0;
    for (std::size_t index = 0; index < count && players.read(index, bytes); ++index) {
        std::int32_t bankroll = TOURNAMENT_PLAYER::decode(bytes).bankroll;
        // Greater or equal: of equal bankrolls the later record is the leader.
        if (bankroll >= best_bankroll) {
            best_bankroll = bankroll;
            best_index = index;
        }
    }
    if (!players.read(best_index, bytes))
        return std::nullopt;
    return TOURNAMENT_PLAYER::decode(bytes);
}

namespace {
TOURNAMENT_PLAYER player_at(std::span<const std::uint8_t> players, std::size_t index)
{
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    std::copy_n(players.begin() + static_cast<std::ptrdiff_t>(index * TOURNAMENT_PLAYER_SIZE),
        TOURNAMENT_PLAYER_SIZE, bytes.begin());
    return TOURNAMENT_PLAYER::decode(bytes);
}
} // namespace

std::optional<FoundPlayer> find_player_in(
    std::span<const std::uint8_t> players, const std::string& caller_name)
{
    const std::size_t count = players.size() / TOURNAMENT_PLAYER_SIZE;
    for (std::size_t index = 0; index < count; ++index) {
        TOURNAMENT_PLAYER player = player_at(players, index);
        if (player.name == caller_name)
            return FoundPlayer { std::move(player), index };
    }
    return std::nullopt;
}

std::optional<TOURNAMENT_PLAYER> leader_in(std::span<const std::uint8_t> players)
{
    const std::size_t count = players.size() / TOURNAMENT_PLAYER_SIZE;
    if (count == 0)
        return std::nullopt;
    std::int32_t best_bankroll = 0;
    std::size_t best_index = 0;
    for (std::size_t index = 0; index < count; ++index) {
        // Greater or equal: of equal bankrolls the later record is the leader.
        if (const std::int32_t bankroll = player_at(players, index).bankroll; bankroll >= best_bankroll) {
            best_bankroll = bankroll;
            best_index = index;
        }
    }
    return player_at(players, best_index);
}

std::optional<TOURNAMENT_INFO> read_tournament_info()
{
    RecordFile file(TOURNAMENT_INFO_FILE, RecordFile::Access::read);
    std::array<std::uint8_t, TOURNAMENT_INFO_SIZE> bytes {};
    if (file.count(TOURNAMENT_INFO_SIZE) == 0 || !file.read(0, bytes))
        return std::nullopt;
    return TOURNAMENT_INFO::decode(bytes);
}

bool write_tournament_info(const TOURNAMENT_INFO& info)
{
    return platform::replace_file_atomically(TOURNAMENT_INFO_FILE, info.encode());
}

std::optional<TOURNAMENT_PLAYER> read_player(std::size_t index)
{
    RecordFile players(PLAYERS_FILE, RecordFile::Access::read);
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    if (!players.read(index, bytes))
        return std::nullopt;
    return TOURNAMENT_PLAYER::decode(bytes);
}

bool rewrite_player(std::size_t index, const TOURNAMENT_PLAYER& player)
{
    RecordFile players(PLAYERS_FILE, RecordFile::Access::update);
    return players.write(index, player.encode()) && players.close();
}

bool append_player(const TOURNAMENT_PLAYER& player)
{
    RecordFile players(PLAYERS_FILE, RecordFile::Access::append);
    return players.append(player.encode()) && players.close();
}

bool clear_played_today_marks()
{
    RecordFile players(PLAYERS_FILE, RecordFile::Access::update);
    if (!players.is_open())
        return false;
    std::size_t count = players.count(TOURNAMENT_PLAYER_SIZE);
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    bool ok = true;
    for (std::size_t index = 0; index < count; ++index) {
        // The record is patched rather than decoded and encoded again, so that a name that
        // fills its whole field comes back exactly as it was.
        if (!players.read(index, bytes)) {
            ok = false;
            break;
        }
        platform::write_i16(bytes, PLAYER_PLAYED_TODAY, 0);
        ok = players.write(index, bytes) && ok;
    }
    return players.close() && ok;
}

std::vector<TOURNAMENT_WINNER> read_history(const char* file)
{
    RecordFile history(file, RecordFile::Access::read);
    std::vector<TOURNAMENT_WINNER> winners;
    std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> bytes {};
    for (std::size_t index = 0; history.read(index, bytes); ++index)
        winners.push_back(TOURNAMENT_WINNER::decode(bytes));
    return winners;
}

bool append_winner(const TOURNAMENT_WINNER& winner, const char* file)
{
    RecordFile history(file, RecordFile::Access::append);
    return history.append(winner.encode()) && history.close();
}

} // namespace tournament
