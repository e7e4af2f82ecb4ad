// The three tournament files and their records: tournmnt.fil (the running tournament),
// tournmnt.ply (its players) and tournmnt.hst (the last ten winners), with temp.hst the
// scratch copy used to trim the history. Explicit little-endian codecs, byte-compatible with
// the files the door has always written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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
std::optional<TOURNAMENT_PLAYER> FIND_LEADER();

} // namespace tournament
