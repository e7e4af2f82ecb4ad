// The three tournament files and their records: tournmnt.fil (the running tournament),
// tournmnt.ply (its players) and tournmnt.hst (the last ten winners). Explicit little-endian
// codecs, byte-compatible with the files the door has always written. The door no longer
// writes temp.hst, the scratch copy earlier versions trimmed the history through (the trimmed
// history is one atomic rewrite now); one left by a stopped run of theirs is removed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/record_file.h"

namespace tournament {

inline constexpr const char* TOURNAMENT_INFO_FILE = "tournmnt.fil";
inline constexpr const char* PLAYERS_FILE = "tournmnt.ply";
inline constexpr const char* HISTORY_FILE = "tournmnt.hst";
inline constexpr const char* TEMPORARY_HISTORY_FILE = "temp.hst";

inline constexpr std::size_t TOURNAMENT_INFO_SIZE = 26;
inline constexpr std::size_t TOURNAMENT_PLAYER_SIZE = 41;
inline constexpr std::size_t TOURNAMENT_WINNER_SIZE = 79;
inline constexpr std::size_t HISTORY_KEPT = 10;

struct TOURNAMENT_INFO {
    std::string start_date; // DATE_TEXT, at most 19 characters
    std::int16_t duration_days = 0;
    std::int16_t auto_restart = 0;
    std::int16_t days_elapsed = 0;

    std::array<std::uint8_t, TOURNAMENT_INFO_SIZE> encode() const;
    static TOURNAMENT_INFO decode(const std::array<std::uint8_t, TOURNAMENT_INFO_SIZE>& bytes);
};

struct TOURNAMENT_PLAYER {
    std::string name; // the caller's name exactly as the BBS gave it, at most 34 bytes
    std::int32_t bankroll = 0;
    std::int16_t played_today = 0;

    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> encode() const;
    static TOURNAMENT_PLAYER decode(const std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE>& bytes);
};

struct TOURNAMENT_WINNER {
    std::string start_date;
    std::string stop_date;
    std::string winner_name;
    std::int32_t bankroll = 0;

    std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> encode() const;
    static TOURNAMENT_WINNER decode(const std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE>& bytes);
};

// The file's size divided by the record size; a partial record at the end is not counted, and
// a file that cannot be opened counts 0.
std::size_t COUNT_RECORDS(const char* file, std::size_t record_size);

struct FoundPlayer {
    TOURNAMENT_PLAYER player;
    std::size_t index = 0;
};
// The first player whose name equals the caller's exactly (case-sensitive, whole string).
std::optional<FoundPlayer> FIND_PLAYER(const std::string& caller_name);
// The player with the highest bankroll; of equal ones the one that stands last in the file.
// Nothing when tournmnt.ply is missing or holds no whole record.
std::optional<TOURNAMENT_PLAYER> FIND_LEADER();
// The same two over the bytes of a tournmnt.ply read whole (its partial record at the end left
// out), for the steps that read the file once and change it.
std::optional<FoundPlayer> find_player_in(
    std::span<const std::uint8_t> players, const std::string& caller_name);
std::optional<TOURNAMENT_PLAYER> leader_in(std::span<const std::uint8_t> players);
// As much of a tournmnt.ply as a change reads: far more players than any board has.
inline constexpr std::size_t MOST_PLAYERS_FILE_BYTES = TOURNAMENT_PLAYER_SIZE * 100000;

// Whole-file readers and writers. A file that is missing, unreadable or shorter than one record
// reads as absent (or as no records); the bytes of a partial record at the end are ignored.

// The running tournament, or nothing when tournmnt.fil is missing, unreadable or short.
std::optional<TOURNAMENT_INFO> read_tournament_info();
// Replaces tournmnt.fil whole (a crash leaves the old record or the new one); false on failure.
bool write_tournament_info(const TOURNAMENT_INFO& info);

// The player at a record index of tournmnt.ply, or nothing when there is no whole record there.
std::optional<TOURNAMENT_PLAYER> read_player(std::size_t index);
// Rewrites one player in place: one positioned write of the whole record at index x 41. The
// file must exist already; false when it cannot be opened or written.
bool rewrite_player(std::size_t index, const TOURNAMENT_PLAYER& player);
// Adds a player at the end of tournmnt.ply, creating the file when there is none.
bool append_player(const TOURNAMENT_PLAYER& player);
// Sets played_today to 0 in every whole record of tournmnt.ply, each rewritten in place with
// every other byte as it was. False when the file cannot be opened or a record not rewritten.
bool clear_played_today_marks();

// The winners in a history file (tournmnt.hst unless named), oldest first.
std::vector<TOURNAMENT_WINNER> read_history(const char* file = HISTORY_FILE);
// Adds a winner at the end of a history file, creating it when there is none.
bool append_winner(const TOURNAMENT_WINNER& winner, const char* file = HISTORY_FILE);

// A record file held open for one operation and closed when the object goes, for the steps that
// walk a file record by record. Reads and writes are positioned at index x record size.
using RecordFile = platform::RecordFile;

} // namespace tournament
