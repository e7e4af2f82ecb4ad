// Kept session results: their record, their files, and applying them under the lock.
#include "tournament/kept_results.h"

#include "door/door_info.h"
#include "machine/play_machine.h"
#include "platform/atomic_file.h"
#include "platform/change_journal.h"
#include "platform/data_files.h"
#include "platform/entropy.h"
#include "platform/host_name.h"
#include "platform/little_endian.h"
#include "records/date_text.h"
#include "records/update_score_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tournament {

namespace {

// Keeps finished session results on disk, one file each, until they can be added to the score and
// tournament files. A result is gathered from the session's globals, encoded as a fixed-size
// record with a check sum and written under a fresh name. Applying lists those files by name,
// decodes each and commits its changes together with the removal of its file, so the file's
// presence is what marks a result as still owed.
constexpr std::string_view NAME_START = "result.";
constexpr std::string_view NAME_END = ".jnl";

// The record's fields, in order.
constexpr std::string_view MARK = "VPR1";
// Handed results begin with the same four bytes; the file name's prefix and this record's fixed
// size and check sum keep the two formats apart.
constexpr std::size_t MARK_AT = 0;
constexpr std::size_t NAME_AT = 4;
constexpr std::size_t NAME_WIDTH = 26;
constexpr std::size_t BANKROLL_AT = 30;
constexpr std::size_t ROYAL_AT = 34;
constexpr std::size_t STRAIGHT_AT = 35;
constexpr std::size_t FOUR_AT = 36;
constexpr std::size_t STATUS_AT = 37;
constexpr std::size_t DATE_AT = 38;
constexpr std::size_t DATE_WIDTH = 20;
// The sum fills the last two bytes. The fields end at 38 + 20 = 58, so the assertion requires a
// record of at least 60 bytes.
constexpr std::size_t SUM_AT = SESSION_RESULT_SIZE - 2;
static_assert(DATE_AT + DATE_WIDTH <= SUM_AT);

// Covers every byte before the sum itself, and depends on their order: 'V', 'P', 'R' give 86, then
// 86 * 31 + 80 = 2746, then 85208, which the mask cuts to 19672. The span must hold at least
// SUM_AT bytes.
std::uint16_t check_sum(std::span<const std::uint8_t> bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < SUM_AT; ++i)
        sum = (sum * 31 + bytes[i]) & 0xFFFF;
    return static_cast<std::uint16_t>(sum);
}

bool known_status(std::uint8_t status)
{
    return status == TS_NONE || status == TS_NOT_JOINED || status == TS_PLAYER || status == TS_PLAYED_TODAY
        || status == TS_JOINED_NOW;
}

std::string unused_name()
{
    char host[64] = "host";
    platform::copy_host_name(host, sizeof host);
    // A slash would make the host part a directory, and a dot is what separates the parts of the
    // name.
    for (char* c = host; *c != '\0'; ++c)
        if (*c == '/' || *c == '.')
            *c = '_';
    unsigned char random[8] = {};
    platform::read_entropy(random, sizeof random);
    char name[160];
    int length = std::snprintf(
        name, sizeof name, "result.%s.%llu.", host, static_cast<unsigned long long>(platform::process_id()));
    // Eight bytes add sixteen hex digits, so that two results kept by one process get different
    // names.
    for (unsigned char byte : random)
        length += std::snprintf(name + length, sizeof name - static_cast<std::size_t>(length), "%02x", byte);
    return std::string(name) + std::string(NAME_END);
}

std::vector<std::string> kept_names()
{
    std::vector<std::string> names = platform::names_in_working_directory(NAME_START, NAME_END);
    // Gives a repeatable order; the names hold no time, so it is not the order in which sessions
    // ended.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::array<std::uint8_t, SESSION_RESULT_SIZE> encode_session_result(const SessionResult& result)
{
    std::array<std::uint8_t, SESSION_RESULT_SIZE> bytes {};
    for (std::size_t i = 0; i < MARK.size(); ++i)
        bytes[MARK_AT + i] = static_cast<std::uint8_t>(MARK[i]);
    platform::write_text(bytes, NAME_AT, NAME_WIDTH, result.caller_name);
    platform::write_i32(bytes, BANKROLL_AT, result.bankroll);
    // Any nonzero flag is stored as 1, because decoding refuses larger values.
    bytes[ROYAL_AT] = result.hands.royal_flush != 0 ? 1 : 0;
    bytes[STRAIGHT_AT] = result.hands.straight_flush != 0 ? 1 : 0;
    bytes[FOUR_AT] = result.hands.four_of_a_kind != 0 ? 1 : 0;
    bytes[STATUS_AT] = result.tournament_status;
    platform::write_text(bytes, DATE_AT, DATE_WIDTH, result.date_text);
    // Must come last: the sum covers all the fields written above.
    platform::write_u16(bytes, SUM_AT, check_sum(bytes));
    return bytes;
}

std::optional<SessionResult> decode_session_result(std::span<const std::uint8_t> bytes)
{
    // Checked first, since the reads below use fixed offsets.
    if (bytes.size() != SESSION_RESULT_SIZE)
        return std::nullopt;
    for (std::size_t i = 0; i < MARK.size(); ++i)
        if (bytes[MARK_AT + i] != static_cast<std::uint8_t>(MARK[i]))
            return std::nullopt;
    if (platform::read_u16(bytes, SUM_AT) != check_sum(bytes))
        return std::nullopt;
    if (bytes[ROYAL_AT] > 1 || bytes[STRAIGHT_AT] > 1 || bytes[FOUR_AT] > 1
        || !known_status(bytes[STATUS_AT]))
        return std::nullopt;
    SessionResult result;
    result.caller_name = platform::read_text(bytes, NAME_AT, NAME_WIDTH);
    result.bankroll = platform::read_i32(bytes, BANKROLL_AT);
    result.hands.royal_flush = bytes[ROYAL_AT];
    result.hands.straight_flush = bytes[STRAIGHT_AT];
    result.hands.four_of_a_kind = bytes[FOUR_AT];
    result.tournament_status = static_cast<TOURNAMENT_STATUS>(bytes[STATUS_AT]);
    result.date_text = platform::read_text(bytes, DATE_AT, DATE_WIDTH);
    return result;
}

SessionResult this_session_result()
{
    SessionResult result;
    result.caller_name = std::string(door::door_info.caller_name.view());
    result.bankroll = machine::session_bankroll;
    result.hands = machine::SESSION_HANDS;
    result.tournament_status = tournament_status;
    // Taken now, so a result applied on a later day still carries this date.
    result.date_text = records::DATE_TEXT();
    return result;
}

// Each call makes a new file, so keeping the same session twice would count as two results.
platform::FileProblem keep_session_result(const SessionResult& result)
{
    const auto bytes = encode_session_result(result);
    return platform::replace_file(unused_name(), bytes, platform::Sync::now);
}

platform::FileProblem apply_kept_results()
{
    for (const std::string& name : kept_names()) {
        // One byte more than a record is allowed, so that an overlong file fails the exact size
        // test.
        const platform::FileRead read = platform::read_data_file(name, SESSION_RESULT_SIZE + 1);
        if (read.state == platform::FileRead::State::missing)
            continue;
        // Stops here and leaves this file and those after it for a later call; results already
        // committed stand.
        if (read.state != platform::FileRead::State::read)
            return read.problem;
        const std::optional<SessionResult> result = decode_session_result(read.bytes);
        if (!result) {
            platform::remove_file(name.c_str());
            continue;
        }
        platform::ChangeSet changes;
        platform::FileProblem unread;
        records::stage_score_file_update(
            result->hands, result->caller_name, result->bankroll, result->date_text, changes, unread);
        TOURNAMENT_STATUS status = result->tournament_status;
        stage_tournament_result(status, result->caller_name, result->bankroll, changes, unread);
        // In the same change set as the updates, so a result cannot be applied and then found
        // again.
        changes.remove(name);
        const platform::CommitResult committed
            = platform::commit_changes(records::SESSION_END_JOURNAL, changes);
        // The next result is staged only after this one is made, so that it builds on the updated
        // files.
        if (!committed.made())
            return committed.problem;
    }
    return {};
}

// Counts by name alone, so damaged files are included until they are removed.
std::size_t kept_result_count()
{
    return kept_names().size();
}

} // namespace tournament
