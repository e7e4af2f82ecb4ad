// score.fil's 210-byte record: the codec byte for byte, and the reader over files that are
// missing, empty, short, damaged, exact and longer than a record.
#include "records/score_file.h"
#include "records_fixture.h"
#include "support/working_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using records::SCORE_RECORDS;
using records::ScoreFileState;

// A text zero-filled to the width of its field, as a writer leaves it.
std::string field(const std::string& text, std::size_t width)
{
    // The text must not be longer than the width: the subtraction is unsigned and would wrap round
    // to a huge count.
    return text + std::string(width - text.size(), '\0');
}

std::string as_string(const std::array<std::uint8_t, records::SCORE_RECORDS_SIZE>& bytes)
{
    // Built from the iterator range so that the zero bytes inside the record are kept and compared
    // too.
    return std::string(bytes.begin(), bytes.end());
}

std::array<std::uint8_t, records::SCORE_RECORDS_SIZE> as_record_bytes(const std::string& text)
{
    // Starts from all zeros, so a text shorter than 210 bytes leaves the rest zero; a longer one
    // is cut at 210.
    std::array<std::uint8_t, records::SCORE_RECORDS_SIZE> bytes {};
    for (std::size_t i = 0; i < bytes.size() && i < text.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
}

// The constants of this file are built in the order they stand: FULL_NAME needs this one, and
// SAMPLE_BYTES needs FULL_NAME. Moving one above what it uses would read a string not yet
// constructed.
const std::string LONGEST_NAME = "Maximilian Bartholomew Fitzgerald"; // 33, plus one below
const std::string FULL_NAME = LONGEST_NAME + "s"; // 34: the field's whole room

// All eight texts differ, so a codec that swapped two fields would not match the expected bytes.
SCORE_RECORDS sample_record()
{
    SCORE_RECORDS record;
    record.royal_flush_name = "Ann Smith";
    record.royal_flush_date = "March 7, 1994";
    record.straight_flush_name = "Cy Young";
    record.straight_flush_date = "July 4, 1994";
    record.four_of_a_kind_name = "Bob Jones";
    record.four_of_a_kind_date = "September 30, 1994";
    record.highest_bankroll_name = FULL_NAME;
    record.highest_bankroll_text = "99000000";
    return record;
}

// The sample record laid out by hand, field after field, as the table of offsets says.
const std::string SAMPLE_BYTES = field("Ann Smith", 35) + field("March 7, 1994", 20) + field("Cy Young", 35)
    + field("July 4, 1994", 20) + field("Bob Jones", 35) + field("September 30, 1994", 20)
    + field(FULL_NAME, 35) + field("99000000", 10);

TEST(ScoreFileCodec, EncodesTheRecordToItsExactBytesAndBack)
{
    // Three pairs of a 35-byte name and a 20-byte date make 165, and the bankroll's 35 + 10 bring
    // it to 210.
    ASSERT_EQ(SAMPLE_BYTES.size(), 210u);
    const auto bytes = sample_record().encode();
    EXPECT_EQ(as_string(bytes), SAMPLE_BYTES);
    EXPECT_EQ(SCORE_RECORDS::decode(bytes), sample_record());
    // The offsets themselves, so that a shifted table cannot pass by being shifted both ways.
    EXPECT_EQ(SAMPLE_BYTES.substr(35, 13), "March 7, 1994");
    // A name and its date take 55 bytes, so the third pair starts at 110, the bankroll name at 165
    // and its text at 165 + 35 = 200.
    EXPECT_EQ(SAMPLE_BYTES.substr(110, 9), "Bob Jones");
    EXPECT_EQ(SAMPLE_BYTES.substr(165, 34), FULL_NAME);
    EXPECT_EQ(SAMPLE_BYTES.substr(200, 8), "99000000");
}

TEST(ScoreFileCodec, TextsNeverFillTheirWholeField)
{
    SCORE_RECORDS record;
    record.royal_flush_name = FULL_NAME + "XYZ"; // 37 characters for a field of 35
    record.highest_bankroll_text = "12345678901";
    const auto bytes = record.encode();
    // The cut falls at 34 characters and byte 35 is the terminator, so a name that is too long
    // cannot run into the date that follows.
    EXPECT_EQ(as_string(bytes).substr(0, 35), FULL_NAME + '\0');
    EXPECT_EQ(as_string(bytes).substr(200, 10), std::string("123456789") + '\0');
    EXPECT_EQ(SCORE_RECORDS::decode(bytes).royal_flush_name, FULL_NAME);
}

TEST(ScoreFileCodec, DecodeStopsAtTheTerminatorAndAtTheFieldsEnd)
{
    // Bytes after a terminator mean nothing; a field with no terminator gives its first
    // width - 1 bytes and never runs into the next field.
    std::string bytes = SAMPLE_BYTES;
    // The length 5 is given because the literal starts with a zero and would otherwise make an
    // empty string. The five bytes replace "Smith" one for one, so the later offsets do not move
    // and "Ann " with its blank is left.
    bytes.replace(4, 5, std::string("\0junk", 5));
    // Ten digits fill the field to its last byte with no terminator, so decode gives back the
    // first nine.
    bytes.replace(200, 10, "1234567890");
    const SCORE_RECORDS record = SCORE_RECORDS::decode(as_record_bytes(bytes));
    EXPECT_EQ(record.royal_flush_name, "Ann ");
    EXPECT_EQ(record.highest_bankroll_text, "123456789");
}

struct ReaderCase {
    const char* name;
    // Tells a missing file from an empty one: both have no bytes, but they give different states.
    bool file_present;
    std::string bytes;
    ScoreFileState state;
    SCORE_RECORDS record;
    bool highest_bankroll_found;
};

// Takes a plain function pointer, which the table's lambdas convert to because they capture
// nothing. Each case then names just the fields that should differ from the defaults.
SCORE_RECORDS defaults_with(void (*change)(SCORE_RECORDS&))
{
    SCORE_RECORDS record;
    change(record);
    return record;
}

TEST(ScoreFileReader, TakesEveryFieldTheFileHoldsWholeAndDefaultsTheRest)
{
    std::string one_damaged_field = SAMPLE_BYTES;
    // Covers the whole royal flush date, bytes 35 to 54, terminator included. The reader is
    // stricter than decode here: decode would give 19 of the X's, while the reader drops the field
    // and leaves NONE.
    one_damaged_field.replace(35, 20, std::string(20, 'X'));
    std::string garbage;
    for (int i = 0; i < 210; ++i)
        garbage += static_cast<char>(1 + (i * 37) % 255); // never a zero
    SCORE_RECORDS no_date = sample_record();
    no_date.royal_flush_date = "NONE";

    const ReaderCase cases[] = {
        { "missing", false, "", ScoreFileState::missing, SCORE_RECORDS {}, false },
        { "empty", true, "", ScoreFileState::present, SCORE_RECORDS {}, false },
        { "short: 100 bytes end inside the straight flush's date", true, SAMPLE_BYTES.substr(0, 100),
            ScoreFileState::present, defaults_with([](SCORE_RECORDS& r) {
                // The first 100 bytes hold three whole fields, ending at 35, 55 and 90. The date
                // from 90 to 109 is cut after ten bytes, so it takes its default rather than a
                // shortened date.
                r.royal_flush_name = "Ann Smith";
                r.royal_flush_date = "March 7, 1994";
                r.straight_flush_name = "Cy Young";
            }),
            false },
        { "short: the bankroll text cut off", true, SAMPLE_BYTES.substr(0, 205), ScoreFileState::present,
            defaults_with([](SCORE_RECORDS& r) {
                // At 205 bytes the bankroll name, 165 to 199, is whole, but only five of the ten
                // bytes of its text are there. The name is dropped along with it, so both keep
                // their defaults.
                r.royal_flush_name = "Ann Smith";
                r.royal_flush_date = "March 7, 1994";
                r.straight_flush_name = "Cy Young";
                r.straight_flush_date = "July 4, 1994";
                r.four_of_a_kind_name = "Bob Jones";
                r.four_of_a_kind_date = "September 30, 1994";
            }),
            false },
        { "garbage without terminators", true, garbage, ScoreFileState::present, SCORE_RECORDS {}, false },
        { "one field without its terminator", true, one_damaged_field, ScoreFileState::present, no_date,
            true },
        { "exact", true, SAMPLE_BYTES, ScoreFileState::present, sample_record(), true },
        { "longer: only the first record counts", true, SAMPLE_BYTES + field("Someone Else", 35) + "trailing",
            ScoreFileState::present, sample_record(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that the "missing" case cannot find a file and no case
        // sees another's bytes.
        test_support::ScratchDirectory directory;
        if (c.file_present) {
            ASSERT_TRUE(directory.write_file("score.fil", c.bytes));
        }
        // Declared outside the block below so that the result outlives the stay in the directory.
        records::ScoreFileContents contents;
        {
            // read_score_file takes no path and looks in the working directory, so the test has to
            // be inside the scratch directory for the call.
            const test_support::WorkingDirectory inside(directory.path());
            ASSERT_TRUE(inside.entered());
            contents = records::read_score_file();
        }
        // The state tells only whether the file was there: an empty file and one full of garbage
        // both count as present.
        EXPECT_EQ(contents.state, c.state);
        EXPECT_EQ(contents.record, c.record);
        EXPECT_EQ(contents.highest_bankroll_found, c.highest_bankroll_found);
    }
}

TEST(ScoreFileReader, HalfAHighestBankrollEntryIsNoEntry)
{
    // A name without its amount (or the reverse) is no record to beat: both are dropped.
    std::string bytes = SAMPLE_BYTES;
    // Damages the amount alone: ten bytes without a terminator, while the name before it stays
    // whole.
    bytes.replace(200, 10, "XXXXXXXXXX");
    const auto contents = records::parse_score_file(as_record_bytes(bytes));
    EXPECT_FALSE(contents.highest_bankroll_found);
    EXPECT_EQ(contents.record.highest_bankroll_name, "");
    EXPECT_EQ(contents.record.highest_bankroll_text, "");
    // The pairing rule drops the bankroll entry only; the other fields are still kept.
    EXPECT_EQ(contents.record.royal_flush_name, "Ann Smith");
}

struct ConversionCase {
    const char* text;
    std::int32_t value;
};

TEST(ScoreFileReader, BankrollTextConvertsAsTheStandardConversionDoes)
{
    // Leading blanks and tabs are skipped, one sign is accepted, and digits are read up to the
    // first other character; with no digits the value is 0. In " - 5" the blank after the sign
    // ends the number before it begins. Values out of range stop at the 32-bit limits, but nine
    // digits, the most the file's field holds, always fit. The lowest limit is written as a
    // subtraction because 2147483648 itself does not fit in a 32-bit int.
    const ConversionCase cases[] = {
        { "1250", 1250 },
        { "0", 0 },
        { "-40", -40 },
        { "+7", 7 },
        { "  \t 99", 99 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "-", 0 },
        { " - 5", 0 },
        { "99000000", 99000000 },
        { "999999999", 999999999 },
        { "99999999999", 2147483647 },
        { "-99999999999", -2147483647 - 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::bankroll_from_text(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
