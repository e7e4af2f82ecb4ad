// Choosing the drop-file kind by its path, cutting text drop files into lines, and what every
// reader does whatever the kind: result codes, the text readers' common fields.
#include "door/text_drop_lines.h"
#include "door/time_limits.h"
#include "drop_file_fixture.h"

#include <sys/stat.h>

namespace {

using door::door_info;
using drop_file_test::CR_LF;
using DropFileReading = drop_file_test::DropFileTest;
using drop_file_test::joined;

// One path and the kind it must give. The file need not exist, as only the text of the path is
// examined.
struct KindCase {
    const char* path;
    door::DROP_KIND kind;
};

// The whole path is searched, folders included: /dorinfo1/DOOR.SYS is a DORINFO file because of
// its folder. DOOR32.SYS does not contain the text DOOR.SYS, so the two names cannot be confused.
TEST(DropFileKind, FirstNameFoundInTheUpperCasedPathDecides)
{
    const KindCase cases[] = {
        { "DOOR.SYS", door::DK_DOOR_SYS },
        { "/bbs/node1/door.sys", door::DK_DOOR_SYS },
        { "C:\\PCBOARD\\NODE1\\DOOR.SYS", door::DK_PCBOARD_SYS },
        { "/bbs/pcboard/node1/DOOR.SYS", door::DK_PCBOARD_SYS },
        { "/bbs/PCBOARD.SYS", door::DK_PCBOARD_SYS },
        { "/bbs/CallInfo.Bbs", door::DK_CALLINFO_BBS },
        { "/bbs/dorinfo1.def", door::DK_DORINFO_DEF },
        { "/bbs/DORINFO.DEF", door::DK_DORINFO_DEF },
        { "/bbs/GENERIC.SYS", door::DK_GENERIC_SYS },
        // CALLINFO.BBS is searched before DORINFO and DOOR.SYS, DORINFO before DOOR.SYS.
        { "/dorinfo/CALLINFO.BBS", door::DK_CALLINFO_BBS },
        { "/dorinfo1/DOOR.SYS", door::DK_DORINFO_DEF },
        { "/bbs/DOOR32.SYS", door::DK_DOOR32_SYS },
        { "/bbs/CHAIN.TXT", door::DK_NONE },
        { "", door::DK_NONE },
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(door::drop_kind_for_path(c.path), c.kind) << c.path;
}

TEST_F(DropFileReading, PcboardFolderHoldingDoorSysReadsAsPcboardSys)
{
    // Backslashes are ordinary characters of a Linux file name: this is one file.
    std::string image(129, ' ');
    // Each replacement is as long as the bytes it covers, which keeps the image at 129 bytes and
    // the later offsets right.
    image.replace(25, 4, "JOHN");
    image.replace(84, 4, "JOHN");
    // Puts the ":" at offset 114 (112 + 2), which marks the newer layout; the names at 25 and 84
    // are where that layout keeps them.
    image.replace(112, 5, "22:00");
    EXPECT_EQ(read_drop_file("C:\\PCBOARD\\NODE1\\DOOR.SYS", image), 0);
    EXPECT_EQ(door_info.drop_kind, door::DK_PCBOARD_SYS);
    // A name of one word is stored with two blanks after it.
    EXPECT_EQ(door_info.caller_name, "JOHN  ");
}

TEST_F(DropFileReading, FileIsOpenedByItsPathAsGiven)
{
    // Only the kind is chosen on the upper-cased path: Linux would not find DOOR.SYS here.
    EXPECT_EQ(read_drop_file("door.sys", joined({ "COM1:", "2400" }, CR_LF)), 0);
    EXPECT_EQ(door_info.connect_speed, "2400");
}

TEST_F(DropFileReading, ResultCodesForMissingEmptyAndUnknownFiles)
{
    const char* names[] = { "PCBOARD.SYS", "DOOR.SYS", "CALLINFO.BBS", "DORINFO1.DEF", "GENERIC.SYS" };
    for (const char* name : names) {
        // The missing file has to be tried before read_afresh, because read_afresh creates it
        // under the same name.
        test_support::reset_door_state(false);
        EXPECT_EQ(door::READ_DROP_FILE(directory.file_path(name)), 1) << name << " missing";
        EXPECT_EQ(read_afresh(name, ""), 2) << name << " empty";
        EXPECT_EQ(door_info.drop_file, -1) << name;
    }
    // The first line would suit a DOOR.SYS, but the kind comes from the path, and no known name is
    // found in this one.
    EXPECT_EQ(read_afresh("CHAIN.TXT", joined({ "COM1:" }, CR_LF)), 3);
    EXPECT_EQ(door_info.drop_kind, door::DK_NONE);

    // A folder opens read-only but holds nothing to read; a pipe must not hang the door.
    ASSERT_EQ(mkdir(directory.file_path("DOOR.SYS.d").c_str(), 0700), 0);
    // The folder's name contains DOOR.SYS, so a kind is chosen and the failure is code 2 for
    // nothing read, not code 3 for an unknown kind.
    EXPECT_EQ(door::READ_DROP_FILE(directory.file_path("DOOR.SYS.d")), 2);
    ASSERT_EQ(mkfifo(directory.file_path("pipe.GENERIC.SYS").c_str(), 0600), 0);
    // A plain blocking open of a pipe for reading waits until some process opens it for writing,
    // and here none does. Returning at all is therefore half of what this line checks.
    EXPECT_EQ(door::READ_DROP_FILE(directory.file_path("pipe.GENERIC.SYS")), 2);
}

TEST_F(DropFileReading, TextKindsSetTheCommonFields)
{
    // Both flags start out opposite to the expected result, so the test fails if the reader merely
    // leaves them alone. The read goes through read_drop_file because read_afresh would reset the
    // record first.
    door_info.write_back = true;
    door_info.pcboard_older_layout = true;
    ASSERT_EQ(read_drop_file("GENERIC.SYS", joined({ "x", "COM1:", "30" }, CR_LF)), 0);
    EXPECT_EQ(door_info.drop_kind, door::DK_GENERIC_SYS);
    EXPECT_TRUE(door_info.screen_display);
    EXPECT_FALSE(door_info.write_back);
    EXPECT_FALSE(door_info.pcboard_older_layout);
    // None of the three lines holds a logon time, so the expected value is the minute of the clock
    // that SetUp configured.
    EXPECT_EQ(door_info.logon_time, drop_file_test::TEST_CLOCK_MINUTE);
    EXPECT_EQ(door_info.drop_file, -1);
}

TEST_F(DropFileReading, ReadTextDropFileRefusesAKindWithoutLines)
{
    ASSERT_TRUE(directory.write_file("DOOR.SYS", "COM1:\r\n"));
    // This function goes by the kind already in the record, not by the path. The file's name and
    // first line would both pass as DOOR.SYS, and the answer is still 3.
    door_info.drop_kind = door::DK_PCBOARD_SYS;
    EXPECT_EQ(door::READ_TEXT_DROP_FILE(directory.file_path("DOOR.SYS")), 3);
}

// Line ends are counted apart from lines because the last line may lack one: "A\r\nB" has two
// lines and one end. Stop rows in a line table depend on that difference.
struct CutCase {
    const char* what;
    std::string_view text;
    std::vector<std::string_view> lines;
    std::size_t line_ends;
};

TEST(DropFileLines, CutAtCrLfOrLoneLfUpToCtrlZ)
{
    using namespace std::string_view_literals;
    // The NUL case needs the sv suffix on both literals. Without it the length would be measured
    // up to the first NUL and the text would be just "A".
    const CutCase cases[] = {
        { "CR LF", "A\r\nB\r\n", { "A", "B" }, 2 },
        { "LF alone", "A\nB\n", { "A", "B" }, 2 },
        { "mixed", "A\n\r\nB\r\n", { "A", "", "B" }, 3 },
        { "last line without an end", "A\r\nB", { "A", "B" }, 1 },
        { "CR without LF is text", "A\rB\r\n", { "A\rB" }, 1 },
        { "CR before CR LF is text", "A\r\r\n", { "A\r" }, 1 },
        { "CR at the very end is text", "A\r", { "A\r" }, 0 },
        { "Ctrl-Z ends the text", "A\r\nB\x1a\r\nC\r\n", { "A", "B" }, 1 },
        { "Ctrl-Z after the last end", "A\r\n\x1a", { "A" }, 1 },
        { "empty lines", "\r\n\n\r\n", { "", "", "" }, 3 },
        { "nothing", "", {}, 0 },
        { "NUL kept in its line", "A\0B\r\n"sv, { "A\0B"sv }, 1 },
    };
    for (const CutCase& c : cases) {
        const door::DropFileLines file = door::cut_drop_file_lines(c.text);
        EXPECT_EQ(file.lines, c.lines) << c.what;
        EXPECT_EQ(file.line_ends, c.line_ends) << c.what;
        // Lines are numbered from 1, and a number outside the data gives an empty line instead of
        // a failure. A table can therefore name lines that a short file does not have.
        EXPECT_EQ(file.line(0), "") << c.what;
        EXPECT_EQ(file.line(c.lines.size() + 1), "") << c.what << ": past the data";
    }
}

// The width is the most characters that may be taken from the line, leading blanks included; 0
// sets no limit.
struct NumberCase {
    std::string_view text;
    std::size_t width;
    std::int64_t value;
};

// With width 5, "123456" is cut to 12345, and five blanks before the 9 use up the width and give
// 0. Text without digits gives 0 as well. The twenty-digit number is 2^64 + 2, so its low 64 bits
// are 2.
TEST(DropFileLines, NumbersReadFromTheLineStartWithinTheirWidth)
{
    // clang-format off
    const NumberCase cases[] = {
        { "256", 5, 256 },
        { "  -12", 5, -12 },
        { "+7", 5, 7 },
        { "42 minutes", 5, 42 },
        { "123456", 5, 12345 },
        { "     9", 5, 0 },                   // the blanks fill the width
        { "", 5, 0 },
        { "abc", 5, 0 },
        { "-", 5, 0 },
        { "3", 0, 3 },
        { "18446744073709551618", 0, 2 },     // beyond 64 bits only the low bits are kept
    };
    // clang-format on
    for (const NumberCase& c : cases)
        EXPECT_EQ(door::leading_number(c.text, c.width), c.value) << '"' << c.text << '"';
}

TEST(DropFileLines, ReadingStopsWhenTheLineEndsMatchAStopRow)
{
    constexpr door::LineRule rules[] = {
        { 1, 1, door::LineRead::TEXT, 24, door::LineField::CALLER_CITY },
        { 1, 1, door::LineRead::STOP_AT_LINE_ENDS },
        { 2, 2, door::LineRead::TEXT, 5, door::LineField::DTE_RATE },
    };
    static_assert(door::lines_in_order(rules));
    door::DOOR_INFO info;
    door::read_drop_file_lines(door::cut_drop_file_lines("Here\r\n2400"), rules, info);
    EXPECT_EQ(info.caller_city, "Here");
    EXPECT_EQ(info.dte_rate, "") << "one line end: the text after it is not read";
    // The second line end makes the count 2, the stop row no longer matches, and the same table
    // goes on to fill dte_rate.
    door::read_drop_file_lines(door::cut_drop_file_lines("Here\r\n2400\r\n"), rules, info);
    EXPECT_EQ(info.dte_rate, "2400");
}

// A line table with a gap, or with a line numbered again after later ones, is refused when the
// program is compiled.
constexpr door::LineRule LINES_WITH_A_GAP[]
    = { { 1, 1, door::LineRead::NOT_USED }, { 3, 3, door::LineRead::NOT_USED } };
constexpr door::LineRule LINES_NUMBERED_AGAIN[]
    = { { 1, 2, door::LineRead::NOT_USED }, { 1, 1, door::LineRead::STOP_AT_LINE_ENDS } };
// The checks run while this file is compiled, so a lines_in_order that accepted either table would
// break the build rather than fail a test.
static_assert(!door::lines_in_order(LINES_WITH_A_GAP));
static_assert(!door::lines_in_order(LINES_NUMBERED_AGAIN));

} // namespace
