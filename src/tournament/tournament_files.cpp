// The tournament files' record codecs and the readers and writers that every tournament step
// shares: counting, looking up a player, finding the leader, rewriting a record in place.
#include "tournament/tournament_files.h"

#include "platform/atomic_file.h"
#include "platform/little_endian.h"
#include "platform/record_codec.h"

#include <algorithm>

namespace tournament {

namespace {

using platform::int16_field;
using platform::int32_field;
using platform::RecordField;
using platform::text_field;

// Each record's fields in the order of its bytes.

constexpr RecordField<TOURNAMENT_INFO> INFO_FIELDS[] = {
    text_field(0, 20, &TOURNAMENT_INFO::start_date),
    int16_field(20, &TOURNAMENT_INFO::duration_days),
    int16_field(22, &TOURNAMENT_INFO::auto_restart),
    int16_field(24, &TOURNAMENT_INFO::days_elapsed),
};
// The offsets run on without a gap: 20 bytes of text, then three 16-bit numbers at 20, 22 and 24,
// ending at 26, the size of the record.
static_assert(platform::fields_fill(INFO_FIELDS, TOURNAMENT_INFO_SIZE));

// Kept apart from the table because clear_played_today_marks() also needs its offset. The codec
// and that patch both take 39 from here, so they cannot drift apart.
constexpr RecordField<TOURNAMENT_PLAYER> PLAYED_TODAY_FIELD
    = int16_field(39, &TOURNAMENT_PLAYER::played_today);
// The fields are packed with no alignment: the 32-bit bankroll starts at byte 35 and ends at 39,
// where the 16-bit mark takes the last two of the 41 bytes.
constexpr RecordField<TOURNAMENT_PLAYER> PLAYER_FIELDS[] = {
    text_field(0, 35, &TOURNAMENT_PLAYER::name),
    int32_field(35, &TOURNAMENT_PLAYER::bankroll),
    PLAYED_TODAY_FIELD,
};
static_assert(platform::fields_fill(PLAYER_FIELDS, TOURNAMENT_PLAYER_SIZE));

// 20 + 20 + 35 + 4 = 79 bytes. A changed width moves every later offset and makes existing history
// files unreadable.
constexpr RecordField<TOURNAMENT_WINNER> WINNER_FIELDS[] = {
    text_field(0, 20, &TOURNAMENT_WINNER::start_date),
    text_field(20, 20, &TOURNAMENT_WINNER::stop_date),
    text_field(40, 35, &TOURNAMENT_WINNER::winner_name),
    int32_field(75, &TOURNAMENT_WINNER::bankroll),
};
static_assert(platform::fields_fill(WINNER_FIELDS, TOURNAMENT_WINNER_SIZE));

} // namespace

// Each encode() and its decode() go through the same field table, so a layout change is made once,
// in the table.
std::array<std::uint8_t, TOURNAMENT_INFO_SIZE> TOURNAMENT_INFO::encode() const
{
    return platform::encode_record<TOURNAMENT_INFO_SIZE>(*this, INFO_FIELDS);
}

TOURNAMENT_INFO TOURNAMENT_INFO::decode(const std::array<std::uint8_t, TOURNAMENT_INFO_SIZE>& bytes)
{
    return platform::decode_record(bytes, INFO_FIELDS);
}

std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> TOURNAMENT_PLAYER::encode() const
{
    return platform::encode_record<TOURNAMENT_PLAYER_SIZE>(*this, PLAYER_FIELDS);
}

TOURNAMENT_PLAYER TOURNAMENT_PLAYER::decode(const std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE>& bytes)
{
    return platform::decode_record(bytes, PLAYER_FIELDS);
}

std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> TOURNAMENT_WINNER::encode() const
{
    return platform::encode_record<TOURNAMENT_WINNER_SIZE>(*this, WINNER_FIELDS);
}

TOURNAMENT_WINNER TOURNAMENT_WINNER::decode(const std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE>& bytes)
{
    return platform::decode_record(bytes, WINNER_FIELDS);
}

// The size passed in must belong to the file named, as nothing here ties them: 205 bytes count as
// 5 players of 41 bytes, but as 2 winners of 79.
std::size_t COUNT_RECORDS(const char* file, std::size_t record_size)
{
    RecordFile records(file, RecordFile::Access::read);
    return records.count(record_size);
}

std::optional<FoundPlayer> FIND_PLAYER(const std::string& caller_name)
{
    RecordFile players(PLAYERS_FILE, RecordFile::Access::read);
    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    // There is no count to bound the loop; the first read that fails ends it. A read error part
    // way therefore gives the same answer as a name that is not there.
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
    // A failed read ends the walk early, and the leader is then chosen among the records read so
    // far.
    for (std::size_t index = 0; index < count && players.read(index, bytes); ++index) {
        std::int32_t bankroll = TOURNAMENT_PLAYER::decode(bytes).bankroll;
        // Greater or equal: of equal bankrolls the later record is the leader.
        if (bankroll >= best_bankroll) {
            best_bankroll = bankroll;
            best_index = index;
        }
    }
    // The buffer holds the last record walked, not the best one, so the leader is read again by
    // its index.
    if (!players.read(best_index, bytes))
        return std::nullopt;
    return TOURNAMENT_PLAYER::decode(bytes);
}

namespace {
// The index must be below the number of whole records, as nothing here checks it. Index 2 copies
// bytes 82 to 122.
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
    // The division drops a partial record: 100 bytes give 2 players, and the last 18 bytes are not
    // looked at.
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
    // Without this return, player_at() below would copy record 0 from beyond the end of the span.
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
    // Only record 0 is used; anything after its 26 bytes is ignored.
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
    // Success needs the close to succeed too. After a failed write close() is skipped, and the
    // file closes when the object goes.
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
    // A file that did not open is told apart here from an open one with no records, which skips
    // the loop and can still succeed.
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
        // Only bytes 39 and 40 change.
        platform::write_i16(bytes, PLAYED_TODAY_FIELD.place.offset, 0);
        // The write stands before `&& ok` so that it still runs after an earlier failure: one
        // record that cannot be written does not keep the later ones from being cleared.
        ok = players.write(index, bytes) && ok;
    }
    // The close comes first for the same reason, whatever `ok` says.
    return players.close() && ok;
}

// Returns as many winners as the file holds; HISTORY_KEPT is not applied here.
std::vector<TOURNAMENT_WINNER> read_history(const char* file)
{
    RecordFile history(file, RecordFile::Access::read);
    std::vector<TOURNAMENT_WINNER> winners;
    std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> bytes {};
    for (std::size_t index = 0; history.read(index, bytes); ++index)
        winners.push_back(TOURNAMENT_WINNER::decode(bytes));
    return winners;
}

// Adds without trimming, so the file can grow past HISTORY_KEPT records through this call.
bool append_winner(const TOURNAMENT_WINNER& winner, const char* file)
{
    RecordFile history(file, RecordFile::Access::append);
    return history.append(winner.encode()) && history.close();
}

} // namespace tournament
