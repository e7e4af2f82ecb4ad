// The line-based drop files: DOOR.SYS, CALLINFO.BBS, DORINFOn.DEF and GENERIC.SYS, each with
// CR LF and with LF alone, their edge cases, and the files a BBS on Linux really wrote.
#include "drop_file_fixture.h"

#include <functional>

namespace {

using door::door_info;
using drop_file_test::CR_LF;
using DoorSys = drop_file_test::DropFileTest;
using CallInfo = drop_file_test::DropFileTest;
using DorInfo = drop_file_test::DropFileTest;
using GenericSys = drop_file_test::DropFileTest;
using drop_file_test::joined;
using drop_file_test::LF;
using drop_file_test::with_lines;

constexpr std::string_view LINE_ENDS[] = { CR_LF, LF };

std::string enigma_fixture(std::string_view name)
{
    return std::string(VPOKER_SOURCE_DIR "/tests/door/fixtures/enigma/") + std::string(name);
}

// A case of a table: lines changed in the kind's sample file, and what must follow.
struct LinesCase {
    const char* what;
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

std::vector<std::string> first_lines(const std::vector<std::string>& lines, std::size_t count)
{
    return std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
}

void expect_door_sys_caller()
{
    EXPECT_EQ(door_info.drop_kind, door::DK_DOOR_SYS);
    EXPECT_EQ(door_info.com_port, 2);
    EXPECT_EQ(door_info.connect_speed, "19200");
    EXPECT_EQ(door_info.node_text, "12");
    EXPECT_EQ(door_info.dte_rate, "38400");
    EXPECT_FALSE(door_info.screen_display);
    EXPECT_TRUE(door_info.printer_on);
    EXPECT_FALSE(door_info.page_bell);
    EXPECT_TRUE(door_info.caller_alarm);
    EXPECT_EQ(door_info.caller_name, "Jane Q Public");
    EXPECT_EQ(door_info.caller_first_name, "Jane");
    EXPECT_EQ(door_info.caller_city, "Springfield, IL");
    EXPECT_EQ(door_info.security_level, 300 & 0xFF);
    EXPECT_EQ(door_info.security_text, "300");
    EXPECT_EQ(door_info.minutes_granted, 60);
    EXPECT_EQ(door_info.colour, 1);
    EXPECT_EQ(door_info.user_record_number, 77);
    EXPECT_EQ(door_info.logon_time, drop_file_test::TEST_CLOCK_MINUTE);
    EXPECT_FALSE(door_info.write_back);
    EXPECT_FALSE(door_info.event_active);
}

TEST_F(DoorSys, FieldsWithEitherLineEnd)
{
    for (std::string_view line_end : LINE_ENDS) {
        SCOPED_TRACE(line_end == CR_LF ? "CR LF" : "LF");
        ASSERT_EQ(read_afresh("DOOR.SYS", joined(DOOR_SYS, line_end)), 0);
        expect_door_sys_caller();
        EXPECT_TRUE(door_info.error_correcting);
        // A Ctrl-Z after the data, and whatever follows it, changes nothing.
        ASSERT_EQ(read_afresh("DOOR.SYS", joined(DOOR_SYS, line_end) + "\x1a" + "COM0:\r\n"), 0);
        expect_door_sys_caller();
    }
}

TEST_F(DoorSys, Of31Or35LinesStopsAtItsLastLine)
{
    struct Length {
        const char* what;
        std::string text;
    };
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
        ASSERT_EQ(read_afresh("DOOR.SYS", length.text), 0);
        expect_door_sys_caller();
        EXPECT_FALSE(door_info.error_correcting);
    }
}

TEST_F(DoorSys, LineRules)
{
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
                EXPECT_EQ(door_info.security_level, 12345 & 0xFF);
                EXPECT_EQ(door_info.security_text, "12345");
            } },
        { "a name without spaces", { { 10, "Bartholomewsmithersonian" } },
            [] {
                EXPECT_EQ(door_info.caller_name, "Bartholomewsmithersonian");
                EXPECT_EQ(door_info.caller_first_name, "Bartholomewsmi");
            } },
        { "long name, city and node",
            { { 4, "1234" }, { 10, "Abcdefghij Klmnopqrst Uvwxyz" }, { 11, "A city with a very long name" } },
            [] {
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

TEST_F(DoorSys, WrittenByEnigmaOnLinux)
{
    ASSERT_TRUE(test_support::copy_into(directory, enigma_fixture("DOOR.SYS"), "DOOR.SYS"));
    ASSERT_EQ(door::READ_DROP_FILE(directory.file_path("DOOR.SYS")), 0);
    EXPECT_EQ(door_info.com_port, 1);
    EXPECT_EQ(door_info.connect_speed, "57600");
    EXPECT_EQ(door_info.node_text, "1");
    EXPECT_EQ(door_info.dte_rate, "57600");
    EXPECT_TRUE(door_info.screen_display);
    EXPECT_EQ(door_info.caller_name, "Test Caller");
    EXPECT_EQ(door_info.caller_first_name, "Test");
    EXPECT_EQ(door_info.caller_city, "Loopback City");
    EXPECT_EQ(door_info.security_level, 100);
    EXPECT_EQ(door_info.security_text, "100");
    EXPECT_EQ(door_info.minutes_granted, 256);
    EXPECT_EQ(door_info.colour, 1);
    EXPECT_EQ(door_info.user_record_number, 1);
    EXPECT_TRUE(door_info.error_correcting);
}

// ---- CALLINFO.BBS ------------------------------------------------------------------------

std::vector<std::string> callinfo_bbs()
{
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

TEST_F(CallInfo, FieldsWithEitherLineEnd)
{
    for (std::string_view line_end : LINE_ENDS) {
        SCOPED_TRACE(line_end == CR_LF ? "CR LF" : "LF");
        ASSERT_EQ(read_afresh("CALLINFO.BBS", joined(callinfo_bbs(), line_end)), 0);
        EXPECT_EQ(door_info.drop_kind, door::DK_CALLINFO_BBS);
        EXPECT_EQ(door_info.caller_name, "John Smith");
        EXPECT_EQ(door_info.caller_first_name, "John");
        EXPECT_EQ(door_info.connect_speed, "9600");
        EXPECT_EQ(door_info.caller_city, "Anytown, USA");
        EXPECT_EQ(door_info.security_level, 50);
        EXPECT_EQ(door_info.security_text, "50");
        EXPECT_EQ(door_info.minutes_granted, 45);
        EXPECT_EQ(door_info.colour, 1);
        EXPECT_EQ(door_info.user_record_number, 123);
        EXPECT_EQ(door_info.com_port, 2);
        EXPECT_EQ(door_info.dte_rate, "19200");
        EXPECT_TRUE(door_info.error_correcting);
        EXPECT_EQ(door_info.node_text, "4");
        EXPECT_TRUE(door_info.screen_display);
    }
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

TEST_F(DorInfo, FieldsWithEitherLineEnd)
{
    for (std::string_view line_end : LINE_ENDS) {
        SCOPED_TRACE(line_end == CR_LF ? "CR LF" : "LF");
        ASSERT_EQ(read_afresh("DORINFO3.DEF", joined(DORINFO_DEF, line_end)), 0);
        EXPECT_EQ(door_info.drop_kind, door::DK_DORINFO_DEF);
        EXPECT_EQ(door_info.node_text, "3");
        EXPECT_EQ(door_info.com_port, 2);
        EXPECT_EQ(door_info.connect_speed, "2400 ");
        EXPECT_EQ(door_info.caller_first_name, "JOHN");
        EXPECT_EQ(door_info.caller_name, "JOHN DOE");
        EXPECT_EQ(door_info.caller_city, "Somewhere");
        EXPECT_EQ(door_info.colour, 1);
        EXPECT_EQ(door_info.security_level, 20);
        EXPECT_EQ(door_info.security_text, "20");
        EXPECT_EQ(door_info.minutes_granted, 30);
        EXPECT_TRUE(door_info.screen_display);
    }
}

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
    ASSERT_EQ(read_drop_file("dorinfo2.def", joined(DORINFO_DEF, LF)), 0);
    EXPECT_EQ(door_info.node_text, "2");
    // With only seven lines the last name is missing: the full name is the first and a space.
    ASSERT_EQ(read_afresh("DORINFO1.DEF", joined(first_lines(DORINFO_DEF, 7), LF)), 0);
    EXPECT_EQ(door_info.node_text, "1");
    EXPECT_EQ(door_info.caller_name, "JOHN ");
    EXPECT_EQ(door_info.minutes_granted, 0);
}

TEST_F(DorInfo, WrittenByEnigmaOnLinux)
{
    ASSERT_TRUE(test_support::copy_into(directory, enigma_fixture("DORINFO1.DEF"), "DORINFO1.DEF"));
    ASSERT_EQ(door::READ_DROP_FILE(directory.file_path("DORINFO1.DEF")), 0);
    EXPECT_EQ(door_info.node_text, "1");
    EXPECT_EQ(door_info.com_port, 1);
    EXPECT_EQ(door_info.connect_speed, "57600");
    EXPECT_EQ(door_info.caller_first_name, "tester");
    EXPECT_EQ(door_info.caller_name, "tester tester");
    EXPECT_EQ(door_info.caller_city, "Loopback City");
    EXPECT_EQ(door_info.colour, 1);
    EXPECT_EQ(door_info.security_level, 100);
    EXPECT_EQ(door_info.security_text, "100");
    EXPECT_EQ(door_info.minutes_granted, 546);
}

// ---- GENERIC.SYS -------------------------------------------------------------------------

TEST_F(GenericSys, GivesPortAndMinutesOnly)
{
    for (std::string_view line_end : LINE_ENDS) {
        SCOPED_TRACE(line_end == CR_LF ? "CR LF" : "LF");
        ASSERT_EQ(read_afresh("GENERIC.SYS", joined({ "ignored", "COM2:", "30" }, line_end)), 0);
        EXPECT_EQ(door_info.drop_kind, door::DK_GENERIC_SYS);
        EXPECT_EQ(door_info.com_port, 2);
        EXPECT_EQ(door_info.minutes_granted, 30);
        EXPECT_EQ(door_info.connect_speed, "");
        EXPECT_EQ(door_info.caller_name, "");
        EXPECT_EQ(door_info.caller_city, "");
        EXPECT_EQ(door_info.node_text, "   ");

        // COM0 is local, and line 3 is still the minutes.
        ASSERT_EQ(read_afresh("GENERIC.SYS", joined({ "ignored", "COM0:", "45" }, line_end)), 0);
        EXPECT_EQ(door_info.com_port, 0);
        EXPECT_EQ(door_info.connect_speed, "Local");
        EXPECT_EQ(door_info.minutes_granted, 45);
    }
}

} // namespace
