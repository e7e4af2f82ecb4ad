// Arbitrary bytes as score.fil: read the way the end of a session reads the file, then shown
// as the records screen's entries. No text may outgrow its field, no entry may leave its box
// or carry a control character to the caller, and what is written back must read back the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_check.h"
#include "records/records_screen.h"
#include "records/score_file.h"

using fuzz::check;

namespace {

constexpr int BOX_INSIDE_LEFT = 9;
constexpr int BOX_INSIDE_RIGHT = 71;

void check_field_widths(const records::SCORE_RECORDS& record)
{
    for (const records::ScoreField& field : records::SCORE_FIELDS)
        check((record.*field.text).size() <= field.width - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const records::ScoreFileContents contents = records::parse_score_file(bytes);
    check(contents.state == records::ScoreFileState::present);
    check_field_widths(contents.record);
    if (!contents.highest_bankroll_found)
        check(contents.record.highest_bankroll_name.empty() && contents.record.highest_bankroll_text.empty());

    // The plain codec over the same bytes cut or padded to one record.
    std::array<std::uint8_t, records::SCORE_RECORDS_SIZE> whole {};
    for (std::size_t i = 0; i < whole.size() && i < size; ++i)
        whole[i] = data[i];
    check_field_widths(records::SCORE_RECORDS::decode(whole));

    // What the update would write reads back as the same record.
    const auto written = contents.record.encode();
    check(records::parse_score_file(written).record == contents.record);
    check(records::SCORE_RECORDS::decode(written) == contents.record);

    for (const records::RecordsEntry& entry : records::records_entries(contents.record)) {
        const int length = static_cast<int>(entry.text.size());
        check(entry.column >= BOX_INSIDE_LEFT && entry.column + length - 1 <= BOX_INSIDE_RIGHT);
        check(entry.column == (81 - length) / 2);
        for (char character : entry.text) {
            const auto byte = static_cast<std::uint8_t>(character);
            check(byte >= 0x20 && byte != 0x7F);
        }
    }
    records::bankroll_from_text(contents.record.highest_bankroll_text);
    return 0;
}
