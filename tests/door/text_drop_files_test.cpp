// The line-based drop files: DOOR.SYS, CALLINFO.BBS, DORINFOn.DEF and GENERIC.SYS, each with
// CR LF and with LF alone, their edge cases, and the files a BBS on Linux really wrote.
#include "drop_file_fixture.h"

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using door::door_info;
using drop_file_test::CR_LF;
using drop_file_test::expect_fields;
using DoorSys = drop_file_test::DropFileTest;
using CallInfo = drop_file_test::DropFileTest;
using DorInfo = drop_file_test::DropFileTest;
using TextDropFiles = drop_file_test::DropFileTest;
using drop_file_test::joined;
using drop_file_test::LF;
using drop_file_test::with_lines;

// The trace labels compare with CR_LF by characters, so a failure names the line end it came from.
constexpr std::string_view LINE_ENDS[] = { CR_LF, LF };

std::string enigma_fixture(std::string_view name)
{
    return std::string(VPOKER_SOURCE_DIR "/tests/door/fixtures/enigma/") + std::string(name);
}

// A case of a table: lines changed in the kind's sample file, and what must follow.
struct LinesCase {
    const char* what;
    // Pairs of a line number, counted from 1, and its new text: { 10, ... } replaces the caller's
    // name, which sits at index 9 of DOOR_SYS. Lines not named keep the sample's text.
    std::vector<std::pair<std::size_t, std::string>> changes;
    std::function<void()> expect;
};

// ---- DOOR.SYS ----------------------------------------------------------------------------

const std::vector<std::string> DOOR_SYS = {
    "COM2:", "19200", "8", "12", "38400", "N", "Y", "N", "Y", "Jane Q Public", // 1-10
    "Springfield, IL", "555-1212", "555-1213", "SECRET", "300", "42", "01/02/24", "3600", "60", "GR", // 11-20
    "23", "Y", "1,2", "1", "12/31/99", "77", "Z", "3", "4", "5", // 21-30
    "1000", "01/01/70", "C:\\MAIN\\", "C:\\GEN\\", "Sysop Name", "Janie", "02:00", "Y", "N", "Y", // 31-40
    "7", "0", "01/01/24", "10:00", "09:00", "999", "0", "0", "0", "Hello", // 41-50
    "1", "0", // 51-52
};

// Returns a copy, so the sample stays whole. The count must not exceed lines.size(): nothing
// checks it, and the end iterator would run past the vector.
std::vector<std::string> first_lines(const std::vector<std::string>& lines, std::size_t count)
{
    return std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
}

// The caller of the DOOR_SYS sample, whatever its length.
const drop_file_test::CallerFields DOOR_SYS_CALLER = {
    .drop_kind = door::DK_DOOR_SYS,
    .com_port = 2,
    .connect_speed = "19200",
    .node_text = "12",
    .dte_rate = "38400",
    .screen_display = false,
    .printer_on = true,
    .page_bell = false,
    .caller_alarm = true,
    .caller_name = "Jane Q Public",
    .caller_first_name = "Jane",
    .caller_city = "Springfield, IL",
    .security_level = 300 & 0xFF,
    .security_text = "300",
    .minutes_granted = 60,
    .colour = 1,
    .user_record_number = 77,
    .logon_time = std::string(drop_file_test::TEST_CLOCK_MINUTE),
    .write_back = false,
    .event_active = false,
};

TEST_F(DoorSys, Of31Or35LinesStopsAtItsLastLine)
{
    struct Length {
        const char* what;
        std::string text;
    };
    // The last row has 31 + 21 = 52 line ends, as many as the full file, so their number alone
    // cannot tell the two forms apart. The result must still be that of 31 lines.
    const Length lengths[] = {
        { "31 lines", joined(first_lines(DOOR_SYS, 31), CR_LF) },
        { "35 lines", joined(first_lines(DOOR_SYS, 35), CR_LF) },
        { "31 lines, LF", joined(first_lines(DOOR_SYS, 31), LF) },
        // Some BBSes write the short form followed by 21 empty lines: 52 line ends.
        { "31 lines and 21 empty ones",
            joined(first_lines(DOOR_SYS, 31), CR_LF) + joined(std::vector<std::string>(21), CR_LF) },
    };
    for (const Length& length : lengths) {
        SCOPED_TRACE(length.what);
        // A failed read ends the whole test here, because the checks below would look at fields
        // that do not belong to this file.
        ASSERT_EQ(read_afresh("DOOR.SYS", length.text), 0);
        expect_fields(DOOR_SYS_CALLER);
        EXPECT_FALSE(door_info.error_correcting);
    }
}

// Each row changes just the lines it names in the full sample, so a wrong field points to one
// rule. Minutes are cut to five characters before conversion: "123456" gives 12345, while "99999"
// and "32768" are converted whole and then held at 32767, the largest signed 16-bit value.
TEST_F(DoorSys, LineRules)
{
    // The NUL row passes the length 12 (6 + 1 + 5) to std::string, because the constructor would
    // otherwise stop at the NUL and "field" would not reach the file. The sample's GR gives colour
    // 1, against 0 for the other graphics texts tried.
    const LinesCase cases[] = {
        { "COM0 is local and its speed line is passed over", { { 1, "COM0:" }, { 2, "9600" } },
            [] {
                EXPECT_EQ(door_info.com_port, 0);
                EXPECT_EQ(door_info.connect_speed, "Local");
                EXPECT_EQ(door_info.node_text, "12") << "line 3 is still the data bits";
            } },
        { "COM1 without the colon", { { 1, "COM1" } },
            [] {
                EXPECT_EQ(door_info.com_port, 1);
                EXPECT_EQ(door_info.connect_speed, "19200");
            } },
        { "a COM line too short for its digit", { { 1, "COM" } },
            [] {
                // The port is 0 here too, yet the speed stays 19200: a 0 written in the line means
                // local, not a port value that ends up as 0.
                EXPECT_EQ(door_info.com_port, 0);
                EXPECT_EQ(door_info.connect_speed, "19200");
            } },
        { "NG", { { 20, "NG" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "7E", { { 20, "7E" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "a lone G", { { 20, "G" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "unlimited minutes", { { 19, "99999" } }, [] { EXPECT_EQ(door_info.minutes_granted, 32767); } },
        { "minutes just beyond 16 bits", { { 19, "32768" } },
            [] { EXPECT_EQ(door_info.minutes_granted, 32767); } },
        { "negative minutes", { { 19, "-5" } }, [] { EXPECT_EQ(door_info.minutes_granted, -5); } },
        { "minutes wider than five digits", { { 19, "123456" } },
            [] { EXPECT_EQ(door_info.minutes_granted, 12345); } },
        { "security beyond 8 bits", { { 15, "123456" } },
            [] {
                // 12345 is 48 * 256 + 57, so the level keeps 57. The sample's 300 becomes 44 in
                // the same way.
                EXPECT_EQ(door_info.security_level, 12345 & 0xFF);
                EXPECT_EQ(door_info.security_text, "12345");
            } },
        { "a name without spaces", { { 10, "Bartholomewsmithersonian" } },
            [] {
                // At 24 characters this name fits in the 25 that are kept. With no space to end
                // it, the first name is cut at 14.
                EXPECT_EQ(door_info.caller_name, "Bartholomewsmithersonian");
                EXPECT_EQ(door_info.caller_first_name, "Bartholomewsmi");
            } },
        { "long name, city and node",
            { { 4, "1234" }, { 10, "Abcdefghij Klmnopqrst Uvwxyz" }, { 11, "A city with a very long name" } },
            [] {
                // Each text has its own limit: 3 characters for the node, 25 for the name and 24
                // for the city, whose last one is the blank after "long". The first name ends at
                // the first space.
                EXPECT_EQ(door_info.node_text, "123");
                EXPECT_EQ(door_info.caller_name, "Abcdefghij Klmnopqrst Uvw");
                EXPECT_EQ(door_info.caller_first_name, "Abcdefghij");
                EXPECT_EQ(door_info.caller_city, "A city with a very long ");
            } },
        { "a NUL ends a text", { { 11, std::string("Spring\0field", 12) } },
            [] { EXPECT_EQ(door_info.caller_city, "Spring"); } },
        // A longer flag line is still one line: the lines after it stay in their places.
        { "a flag line of more than one letter", { { 6, "Yes" }, { 7, "N" } },
            [] {
                EXPECT_TRUE(door_info.screen_display);
                EXPECT_FALSE(door_info.printer_on);
                EXPECT_TRUE(door_info.caller_alarm);
                EXPECT_EQ(door_info.caller_name, "Jane Q Public");
            } },
        { "an empty flag line is off", { { 7, "" } }, [] { EXPECT_FALSE(door_info.printer_on); } },
    };
    for (std::string_view line_end : LINE_ENDS) {
        for (const LinesCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (line_end == CR_LF ? ", CR LF" : ", LF"));
            ASSERT_EQ(read_afresh("DOOR.SYS", joined(with_lines(DOOR_SYS, c.changes), line_end)), 0);
            c.expect();
        }
    }
}

TEST_F(DoorSys, ShorterThanItsTableReadsTheRestAsEmpty)
{
    // Ten lines stop right after the name, so the city (11), security (15), minutes (19) and
    // graphics (20) are absent. The read still succeeds, and a missing number counts as 0.
    ASSERT_EQ(read_drop_file("DOOR.SYS", joined(first_lines(DOOR_SYS, 10), CR_LF)), 0);
    EXPECT_EQ(door_info.caller_name, "Jane Q Public");
    EXPECT_EQ(door_info.caller_city, "");
    EXPECT_EQ(door_info.security_text, "");
    EXPECT_EQ(door_info.minutes_granted, 0);
    EXPECT_EQ(door_info.colour, 0);

    ASSERT_EQ(read_afresh("DOOR.SYS", "COM1:"), 0);
    EXPECT_EQ(door_info.com_port, 1);
    EXPECT_EQ(door_info.connect_speed, "");
    EXPECT_EQ(door_info.caller_name, "");
}

// ---- CALLINFO.BBS ------------------------------------------------------------------------

std::vector<std::string> callinfo_bbs()
{
    // The lines not set below keep "filler", so a field read from the wrong line is likely to show
    // up as a mismatch.
    std::vector<std::string> lines(38, "filler");
    const std::pair<std::size_t, std::string> known[] = {
        { 1, "John Smith" },
        { 2, "3" },
        { 3, "Anytown, USA" },
        { 4, "50" },
        { 5, "45" },
        { 6, "COLOR" },
        { 7, "PASSWORD" },
        { 8, "123" },
        { 27, "X" },
        { 29, "R" },
        { 30, "COM2" },
        { 32, "19200" },
        { 34, "Y" },
        { 37, "4" },
    };
    for (const auto& [number, text] : known)
        lines[number - 1] = text;
    return lines;
}

TEST_F(CallInfo, SpeedCodes)
{
    struct SpeedCase {
        const char* code;
        const char* speed;
    };
    // 6 is not in the original list: BBSes on Linux write it for 38400. Any other code
    // leaves the speed empty, and a speed without an "L" opens the door for a remote caller.
    const SpeedCase cases[] = {
        { "0", "2400" },
        { "1", "300" },
        { "2", "1200" },
        { "3", "9600" },
        { "4", "19200" },
        { "5", "Local" },
        { "6", "38400" },
        { "7", "" },
        { "/", "" },
        { "", "" },
        { "x", "" },
    };
    // "/" and "7" are the characters directly before 0 and after 6, so both edges of the known
    // codes are tried.
    for (const SpeedCase& c : cases) {
        ASSERT_EQ(
            read_afresh("CALLINFO.BBS", joined(with_lines(callinfo_bbs(), { { 2, c.code } }), CR_LF)), 0);
        EXPECT_EQ(door_info.connect_speed, c.speed) << "code " << c.code;
    }
}

TEST_F(CallInfo, LineRules)
{
    const LinesCase cases[] = {
        { "MONO", { { 6, "MONO" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "an empty colour line", { { 6, "" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "an L on line 29 is a local caller", { { 29, "L" } },
            [] { EXPECT_EQ(door_info.connect_speed, "Local"); } },
        { "COM0 on line 30 is only the port", { { 30, "COM0" } },
            [] {
                EXPECT_EQ(door_info.com_port, 0);
                EXPECT_EQ(door_info.connect_speed, "9600");
            } },
        { "huge minutes", { { 5, "40000" } }, [] { EXPECT_EQ(door_info.minutes_granted, 32767); } },
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read_afresh("CALLINFO.BBS", joined(with_lines(callinfo_bbs(), c.changes), CR_LF)), 0);
        c.expect();
    }
}

TEST_F(CallInfo, Of36LinesLeavesTheNodeEmpty)
{
    std::vector<std::string> lines = with_lines(callinfo_bbs(), { { 2, "6" } });
    lines.resize(36);
    ASSERT_EQ(read_drop_file("CALLINFO.BBS", joined(lines, LF)), 0);
    EXPECT_EQ(door_info.connect_speed, "38400");
    EXPECT_EQ(door_info.node_text, "");
    EXPECT_TRUE(door_info.error_correcting);
}

// ---- DORINFOn.DEF ------------------------------------------------------------------------

const std::vector<std::string> DORINFO_DEF = {
    "Test BBS",
    "Sysop",
    "Person",
    "COM2",
    "2400 BAUD,N,8,1",
    "0",
    "JOHN",
    "DOE",
    "Somewhere",
    "3",
    "20",
    "30",
};

TEST_F(DorInfo, LineRules)
{
    const LinesCase cases[] = {
        { "COM0 is local and line 5 is passed over", { { 4, "COM0" } },
            [] {
                EXPECT_EQ(door_info.com_port, 0);
                EXPECT_EQ(door_info.connect_speed, "Local");
                EXPECT_EQ(door_info.caller_first_name, "JOHN");
            } },
        { "graphics 0", { { 10, "0" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "graphics 1", { { 10, "1" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "graphics 2", { { 10, "2" } }, [] { EXPECT_EQ(door_info.colour, 1); } },
        { "long names", { { 7, "Maximilianus-Augustinus" }, { 8, "Featherstonehaugh" } },
            [] {
                // The first name keeps 15 characters here, against 14 from DOOR.SYS. The full name
                // is built from the uncut line: 23 characters, a space and the F of the last name
                // reach the limit of 25.
                EXPECT_EQ(door_info.caller_first_name, "Maximilianus-Au");
                EXPECT_EQ(door_info.caller_name, "Maximilianus-Augustinus F");
            } },
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read_afresh("DORINFO1.DEF", joined(with_lines(DORINFO_DEF, c.changes), CR_LF)), 0);
        c.expect();
    }
}

TEST_F(DorInfo, NodeComesFromTheFileName)
{
    // The same lines give node 2, 1 or 3 according to the digit in the file name. This name also
    // shows that the kind is recognised in lower case.
    ASSERT_EQ(read_drop_file("dorinfo2.def", joined(DORINFO_DEF, LF)), 0);
    EXPECT_EQ(door_info.node_text, "2");
    // With only seven lines the last name is missing: the full name is the first and a space.
    ASSERT_EQ(read_afresh("DORINFO1.DEF", joined(first_lines(DORINFO_DEF, 7), LF)), 0);
    EXPECT_EQ(door_info.node_text, "1");
    EXPECT_EQ(door_info.caller_name, "JOHN ");
    EXPECT_EQ(door_info.minutes_granted, 0);
}

// ---- Every kind's fields ---------------------------------------------------------------

// A file as a BBS writes it, and the caller's fields it must give: lines written with each line
// end in turn, or a file a BBS on Linux really wrote, read as it is.
struct FieldsCase {
    const char* what;
    const char* file_name;
    // Builds the file's text for one line end. Fixture rows leave it empty, and calling an empty
    // std::function throws, so the loop must test written_by_a_bbs before it uses this.
    std::function<std::string(std::string_view line_end)> lines;
    const char* written_by_a_bbs;
    drop_file_test::CallerFields expected;
};

// Binary mode keeps line ends and control characters as they were written, on Windows too. A file
// that cannot be opened gives an empty string.
std::string fixture_bytes(std::string_view name)
{
    std::ifstream file(enigma_fixture(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Works on a copy, so DOOR_SYS_CALLER itself stays without correction for the short forms and the
// full file can share its other values.
drop_file_test::CallerFields with_correction(drop_file_test::CallerFields fields)
{
    fields.error_correcting = true;
    return fields;
}

TEST_F(TextDropFiles, EachKindGivesItsCallersFields)
{
    using drop_file_test::CallerFields;
    // After the Ctrl-Z comes a COM0: line, which would make the caller local if it were read. It
    // is a separate literal because its C would otherwise join the hex escape. The DORINFO speed
    // line comes out as its first five characters, "2400 " with the blank.
    const FieldsCase cases[] = {
        { "DOOR.SYS of 52 lines", "DOOR.SYS", [](std::string_view end) { return joined(DOOR_SYS, end); },
            nullptr, with_correction(DOOR_SYS_CALLER) },
        // A Ctrl-Z after the data, and whatever follows it, changes nothing.
        { "DOOR.SYS, then a Ctrl-Z and more", "DOOR.SYS",
            [](std::string_view end) { return joined(DOOR_SYS, end) + "\x1a" + "COM0:\r\n"; }, nullptr,
            with_correction(DOOR_SYS_CALLER) },
        { "DOOR.SYS written by ENiGMA on Linux", "DOOR.SYS", nullptr, "DOOR.SYS",
            CallerFields {
                .com_port = 1,
                .connect_speed = "57600",
                .node_text = "1",
                .dte_rate = "57600",
                .screen_display = true,
                .caller_name = "Test Caller",
                .caller_first_name = "Test",
                .caller_city = "Loopback City",
                .security_level = 100,
                .security_text = "100",
                .minutes_granted = 256,
                .colour = 1,
                .user_record_number = 1,
                .error_correcting = true,
            } },
        { "CALLINFO.BBS", "CALLINFO.BBS", [](std::string_view end) { return joined(callinfo_bbs(), end); },
            nullptr,
            CallerFields {
                .drop_kind = door::DK_CALLINFO_BBS,
                .com_port = 2,
                .connect_speed = "9600",
                .node_text = "4",
                .dte_rate = "19200",
                .screen_display = true,
                .caller_name = "John Smith",
                .caller_first_name = "John",
                .caller_city = "Anytown, USA",
                .security_level = 50,
                .security_text = "50",
                .minutes_granted = 45,
                .colour = 1,
                .user_record_number = 123,
                .error_correcting = true,
            } },
        { "DORINFO3.DEF", "DORINFO3.DEF", [](std::string_view end) { return joined(DORINFO_DEF, end); },
            nullptr,
            CallerFields {
                .drop_kind = door::DK_DORINFO_DEF,
                .com_port = 2,
                .connect_speed = "2400 ",
                .node_text = "3",
                .screen_display = true,
                .caller_name = "JOHN DOE",
                .caller_first_name = "JOHN",
                .caller_city = "Somewhere",
                .security_level = 20,
                .security_text = "20",
                .minutes_granted = 30,
                .colour = 1,
            } },
        { "DORINFO1.DEF written by ENiGMA on Linux", "DORINFO1.DEF", nullptr, "DORINFO1.DEF",
            CallerFields {
                .com_port = 1,
                .connect_speed = "57600",
                .node_text = "1",
                .caller_name = "tester tester",
                .caller_first_name = "tester",
                .caller_city = "Loopback City",
                .security_level = 100,
                .security_text = "100",
                .minutes_granted = 546,
                .colour = 1,
            } },
        // GENERIC.SYS gives the port and the minutes only.
        { "GENERIC.SYS", "GENERIC.SYS",
            [](std::string_view end) {
                return joined({ "ignored", "COM2:", "30" }, end);
            },
            nullptr,
            CallerFields {
                .drop_kind = door::DK_GENERIC_SYS,
                .com_port = 2,
                .connect_speed = "",
                .node_text = "   ",
                .caller_name = "",
                .caller_city = "",
                .minutes_granted = 30,
            } },
        // COM0 is local, and line 3 is still the minutes.
        { "GENERIC.SYS for a local caller", "GENERIC.SYS",
            [](std::string_view end) {
                // No speed line follows the port in this format, so COM0 must not cause a line to
                // be passed over.
                return joined({ "ignored", "COM0:", "45" }, end);
            },
            nullptr, CallerFields { .com_port = 0, .connect_speed = "Local", .minutes_granted = 45 } },
    };
    for (const FieldsCase& c : cases) {
        // Fixture rows are read once, because the line ends in the file are part of what the BBS
        // wrote.
        if (c.written_by_a_bbs != nullptr) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(read_afresh(c.file_name, fixture_bytes(c.written_by_a_bbs)), 0);
            expect_fields(c.expected);
            continue;
        }
        for (std::string_view line_end : LINE_ENDS) {
            SCOPED_TRACE(std::string(c.what) + (line_end == CR_LF ? ", CR LF" : ", LF"));
            ASSERT_EQ(read_afresh(c.file_name, c.lines(line_end)), 0);
            expect_fields(c.expected);
        }
    }
}

} // namespace
