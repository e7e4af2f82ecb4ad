// The score.fil codec and its reader.
#include "records/score_file.h"

#include "platform/atomic_file.h"
#include "platform/data_files.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace records {

namespace {

// True when the field lies wholly inside the bytes and is ended by a zero within its width.
bool field_counts(std::span<const std::uint8_t> bytes, const ScoreField& field)
{
    // Tested before the iterators are made, which would otherwise point past the end of a short
    // file. A field cut off by the end of the file does not count, even if its text and zero came
    // before the cut.
    if (field.offset + field.width > bytes.size())
        return false;
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(field.offset);
    return std::find(begin, begin + static_cast<std::ptrdiff_t>(field.width), std::uint8_t { 0 })
        != begin + static_cast<std::ptrdiff_t>(field.width);
}

} // namespace

std::array<std::uint8_t, SCORE_RECORDS_SIZE> SCORE_RECORDS::encode() const
{
    // Starts as all zeros, so bytes that no field writes have a fixed value in the file.
    std::array<std::uint8_t, SCORE_RECORDS_SIZE> bytes {};
    for (const ScoreField& field : SCORE_FIELDS)
        platform::write_text(bytes, field.offset, field.width, this->*field.text);
    return bytes;
}

SCORE_RECORDS SCORE_RECORDS::decode(const std::array<std::uint8_t, SCORE_RECORDS_SIZE>& bytes)
{
    SCORE_RECORDS record;
    // Walks the same table as encode, so the layout is kept in one place. At most width - 1 bytes
    // are read, leaving out the terminator's place.
    for (const ScoreField& field : SCORE_FIELDS)
        record.*field.text = platform::read_text(bytes, field.offset, field.width - 1);
    return record;
}

ScoreFileContents parse_score_file(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > SCORE_RECORDS_SIZE)
        bytes = bytes.first(SCORE_RECORDS_SIZE);
    // Decoding needs a full-size record, so a short file is padded with zeros here. The test of
    // each field below looks at the unpadded bytes instead, or the padding would pass for a
    // terminator. A field that fails keeps the value a new SCORE_RECORDS has; an empty file is
    // thus present with no field counted.
    std::array<std::uint8_t, SCORE_RECORDS_SIZE> whole {};
    std::copy(bytes.begin(), bytes.end(), whole.begin());
    const SCORE_RECORDS decoded = SCORE_RECORDS::decode(whole);

    ScoreFileContents contents;
    contents.state = ScoreFileState::present;
    bool highest_name_counts = false;
    bool highest_text_counts = false;
    for (const ScoreField& field : SCORE_FIELDS) {
        const bool counts = field_counts(bytes, field);
        if (counts)
            contents.record.*field.text = decoded.*field.text;
        if (field.text == &SCORE_RECORDS::highest_bankroll_name)
            highest_name_counts = counts;
        if (field.text == &SCORE_RECORDS::highest_bankroll_text)
            highest_text_counts = counts;
    }
    // The name and the amount are one entry: half of it is no record to beat.
    contents.highest_bankroll_found = highest_name_counts && highest_text_counts;
    if (!contents.highest_bankroll_found) {
        contents.record.highest_bankroll_name.clear();
        contents.record.highest_bankroll_text.clear();
    }
    return contents;
}

ScoreFileContents read_score_file()
{
    platform::FileRead read = platform::read_data_file(SCORE_FILE, SCORE_RECORDS_SIZE);
    // Only a name with nothing at it gives the default contents; if the read says missing but
    // something is there, the file is reported as unreadable.
    if (read.state == platform::FileRead::State::missing && !platform::anything_at(SCORE_FILE))
        return {};
    if (read.state != platform::FileRead::State::read) {
        ScoreFileContents contents;
        contents.state = ScoreFileState::unreadable;
        // An unreadable result needs a problem to report, so EIO stands in when the read gave
        // none.
        contents.problem = read.problem.any() ? read.problem : platform::FileProblem { SCORE_FILE, EIO };
        return contents;
    }
    return parse_score_file(read.bytes);
}

// Reads leading blanks, one optional sign and then digits up to the first other character: "
// -250x" gives -250, and a text without digits gives 0.
std::int32_t bankroll_from_text(std::string_view text)
{
    std::size_t at = 0;
    const auto is_blank
        = [](char character) { return character == ' ' || (character >= '\t' && character <= '\r'); };
    while (at < text.size() && is_blank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Nine digits is all the field holds; a longer text is held at the 32-bit limits.
    std::int64_t value = 0;
    // One above the largest 32-bit value, 2147483648, so that the negative end can be reached.
    // Holding the value there after each digit also keeps the 64-bit product from overflowing,
    // however long the text.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max() + std::int64_t { 1 };
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min(value * 10 + (text[at] - '0'), limit);
    if (negative)
        return static_cast<std::int32_t>(-value);
    // Without a minus sign the limit itself does not fit, so 2147483648 becomes 2147483647.
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

} // namespace records
