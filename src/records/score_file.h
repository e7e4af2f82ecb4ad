// score.fil, the door's hall of fame: one 210-byte record naming the last callers dealt a
// royal flush, a straight flush and a four of a kind, and the caller with the highest final
// bankroll. An explicit little-endian codec, byte-compatible with the file the door has always
// written, and the lenient reader that the end of each session uses.
#pragma once

#include "platform/file_problem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace records {

inline constexpr const char* SCORE_FILE = "score.fil";
inline constexpr std::size_t SCORE_RECORDS_SIZE = 210;

// What a hand's name and date hold before any caller has been dealt that hand.
inline constexpr std::string_view NO_ENTRY = "NONE";

struct SCORE_RECORDS {
    std::string royal_flush_name { NO_ENTRY };
    std::string royal_flush_date { NO_ENTRY };
    std::string straight_flush_name { NO_ENTRY };
    std::string straight_flush_date { NO_ENTRY };
    std::string four_of_a_kind_name { NO_ENTRY };
    std::string four_of_a_kind_date { NO_ENTRY };
    std::string highest_bankroll_name;
    std::string highest_bankroll_text; // signed decimal whole dollars, "1250"

    // Each text is written as at most its field's width - 1 bytes, zero-filled to the width.
    std::array<std::uint8_t, SCORE_RECORDS_SIZE> encode() const;
    // Each text is read up to its first zero and never past its field's width - 1 bytes, so a
    // damaged record cannot give a text longer than a writer could have stored.
    static SCORE_RECORDS decode(const std::array<std::uint8_t, SCORE_RECORDS_SIZE>& bytes);

    bool operator==(const SCORE_RECORDS&) const = default;
};

// One text field of the record: where it lies in the file and which member holds it.
struct ScoreField {
    std::size_t offset;
    std::size_t width;
    std::string SCORE_RECORDS::*text;
};

// clang-format off
inline constexpr ScoreField SCORE_FIELDS[] = {
    {   0, 35, &SCORE_RECORDS::royal_flush_name },
    {  35, 20, &SCORE_RECORDS::royal_flush_date },
    {  55, 35, &SCORE_RECORDS::straight_flush_name },
    {  90, 20, &SCORE_RECORDS::straight_flush_date },
    { 110, 35, &SCORE_RECORDS::four_of_a_kind_name },
    { 145, 20, &SCORE_RECORDS::four_of_a_kind_date },
    { 165, 35, &SCORE_RECORDS::highest_bankroll_name },
    { 200, 10, &SCORE_RECORDS::highest_bankroll_text },
};
// clang-format on

// The fields follow one another without gaps and fill the record exactly.
constexpr bool score_fields_fill_the_record()
{
    std::size_t next_offset = 0;
    for (const ScoreField& field : SCORE_FIELDS) {
        if (field.offset != next_offset)
            return false;
        next_offset += field.width;
    }
    return next_offset == SCORE_RECORDS_SIZE;
}
static_assert(score_fields_fill_the_record());

enum class ScoreFileState : std::uint8_t {
    missing, // no score.fil: this is the first session
    unreadable, // score.fil is there but cannot be opened or read: the sysop's records must not be
                // overwritten
    present, // score.fil was read, whole or in part
};

// score.fil as the end of a session finds it. A field counts only when it lies wholly inside
// the bytes read and holds its terminator within its width; every other field keeps the
// record's default ("NONE" for the hands, empty for the highest bankroll).
struct ScoreFileContents {
    ScoreFileState state = ScoreFileState::missing;
    SCORE_RECORDS record;
    // Both highest-bankroll fields counted; otherwise the session takes the highest bankroll
    // without a comparison, as when there is no file at all.
    bool highest_bankroll_found = false;
    platform::FileProblem problem; // why an unreadable file could not be read
};

// The contents of score.fil's bytes: the first 210 of them, or as many fields as a shorter
// file holds whole.
ScoreFileContents parse_score_file(std::span<const std::uint8_t> bytes);
// Reads score.fil in the working directory.
ScoreFileContents read_score_file();

// The stored bankroll text as a number, the way the standard conversion reads it: leading
// blanks, an optional sign, then digits up to the first other character; no digits give 0.
std::int32_t bankroll_from_text(std::string_view text);

} // namespace records
