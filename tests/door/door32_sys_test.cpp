// DOOR32.SYS: the kind chosen by the path after the five older kinds, the files as today's
// BBSes write them (with the line each names), the rules of single lines, and the results of
// files that cannot be read.
#include "door/door32_sys.h"
#include "drop_file_fixture.h"

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

using door::door_info;
using drop_file_test::CR_LF;
using drop_file_test::joined;
using drop_file_test::LF;
using drop_file_test::with_lines;
using Door32Sys = drop_file_test::DropFileTest;

// ---- The kind --------------------------------------------------------------------------

TEST(Door32SysKind, ChosenOnlyWhenNoOlderKindIsNamed)
{
    struct KindCase {
        const char* path;
        door::DROP_KIND kind;
    };
    // The names are looked for in the whole path, folders included, and in any letter case. A
    // folder called pcboard is therefore enough to take /bbs/pcboard/door32.sys away from this
    // kind, and /bbs/door32.sys.d/DOOR.SYS holds both names and goes to the older one. The last
    // two rows need the exact text with its dot: DOOR32.TXT and DOOR32SYS name no kind at all.
    const KindCase cases[] = {
        { "DOOR32.SYS", door::DK_DOOR32_SYS },
        { "/bbs/node1/door32.sys", door::DK_DOOR32_SYS },
        { "/bbs/node1/Door32.Sys", door::DK_DOOR32_SYS },
        // "DOOR32.SYS" holds none of the older names, so each path that names one keeps it.
        { "/bbs/pcboard/door32.sys", door::DK_PCBOARD_SYS },
        { "/bbs/callinfo.bbs/door32.sys", door::DK_CALLINFO_BBS },
        { "/bbs/dorinfo1/door32.sys", door::DK_DORINFO_DEF },
        { "/bbs/door.sys/door32.sys", door::DK_DOOR_SYS },
        { "/bbs/door32.sys.d/DOOR.SYS", door::DK_DOOR_SYS },
        { "/bbs/generic.sys/door32.sys", door::DK_GENERIC_SYS },
        { "/bbs/DOOR32.TXT", door::DK_NONE },
        { "/bbs/DOOR32SYS", door::DK_NONE },
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each wrong row; the path is
    // the only thing that tells the rows apart in the output.
    for (const KindCase& c : cases)
        EXPECT_EQ(door::drop_kind_for_path(c.path), c.kind) << c.path;
}

// ---- As the BBSes write it ----------------------------------------------------------------

// What a file must give: the caller's fields and the line it names.
struct Expected {
    drop_file_test::CallerFields fields;
    int comm_type;
    int handle;
    const char* baud_text;
};

// The fields every DOOR32.SYS gives alike, beside the file's own.
drop_file_test::CallerFields door32_caller(drop_file_test::CallerFields fields)
{
    // The argument is a copy, so the table's rows stay as they are. These values overwrite
    // whatever a row set, which means a row cannot expect anything different for them.
    fields.drop_kind = door::DK_DOOR32_SYS;
    fields.caller_city = ""; // DOOR32.SYS names no city
    fields.screen_display = true;
    fields.write_back = false;
    fields.logon_time = std::string(drop_file_test::TEST_CLOCK_MINUTE);
    return fields;
}

// Compares the two results of a read: the global door_info record and the line that door32_line()
// returns. Both describe the latest read, so the file has to be read just before this is called.
void expect_door32(const Expected& expected)
{
    drop_file_test::expect_fields(door32_caller(expected.fields));
    const std::optional<door::Door32Line> line = door::door32_line();
    // A failed ASSERT leaves only this helper, not the test that called it; it is here so that the
    // optional is not dereferenced when empty.
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->comm_type, expected.comm_type);
    EXPECT_EQ(line->handle, expected.handle);
    EXPECT_EQ(line->baud_text, expected.baud_text);
}

// One whole file and what it must give. The text in bbs only labels failures, while file_name also
// varies the letter case of the name.
struct BbsCase {
    const char* bbs;
    const char* file_name;
    std::string bytes;
    Expected expected;
};

// The caller of every file below, who differs only in what each BBS writes for him.
drop_file_test::CallerFields test_caller(drop_file_test::CallerFields fields)
{
    fields.caller_name = "Test Caller";
    fields.caller_first_name = "Test";
    fields.colour = 1;
    return fields;
}

// Each file as that BBS writes it for a telnet caller: its line ends, its handle, its quirks.
const BbsCase BBS_CASES[] = {
    { "Synchronet: LF, telnet on the socket it passes as descriptor 5", "door32.sys",
        "2\n5\n115200\nSynchronet 3.20a\n12\nTest Caller\ntester\n100\n60\n1\n3\n",
        // A speed of six digits keeps the five that connect_speed holds.
        { .fields = test_caller({ .com_port = 1,
              .connect_speed = "11520",
              .node_text = "3",
              .dte_rate = "11520",
              .security_level = 100,
              .security_text = "100",
              .minutes_granted = 60,
              .user_record_number = 12 }),
            .comm_type = 2,
            .handle = 5,
            .baud_text = "11520" } },
    { "ENiGMA: CR LF, telnet with handle -1 (the door's standard input and output)", "DOOR32.SYS",
        "2\r\n-1\r\n115200\r\nENiGMA\xc2\xbd v0.5.0-beta\r\n1\r\nTest "
        "Caller\r\ntester\r\n100\r\n546\r\n1\r\n1\r\n",
        { .fields = test_caller({ .com_port = 1,
              .connect_speed = "11520",
              .node_text = "1",
              .dte_rate = "11520",
              .security_level = 100,
              .security_text = "100",
              .minutes_granted = 546,
              .user_record_number = 1 }),
            .comm_type = 2,
            .handle = -1,
            .baud_text = "11520" } },
    // Comm type 0 although the caller is on the descriptor it names, and the seconds left on
    // line 9: 3599 seconds are 59 whole minutes.
    { "WWIV: comm type 0 with a live descriptor, seconds on line 9", "door32.sys",
        "0\n4\n38400\nWWIV 5.9.0\n2\nTest Caller\ntester\n60\n3599\n1\n1\n",
        { .fields = test_caller({ .com_port = 0,
              .connect_speed = "Local",
              .node_text = "1",
              .dte_rate = "",
              .security_level = 60,
              .security_text = "60",
              .minutes_granted = 59,
              .user_record_number = 2 }),
            .comm_type = 0,
            .handle = 4,
            .baud_text = "38400" } },
    { "Mystic: LF, telnet on descriptor 0", "door32.sys",
        "2\n0\n38400\nMystic 1.12 A48\n5\nTest Caller\ntester\n20\n45\n1\n2\n",
        { .fields = test_caller({ .com_port = 1,
              .connect_speed = "38400",
              .node_text = "2",
              .dte_rate = "38400",
              .security_level = 20,
              .security_text = "20",
              .minutes_granted = 45,
              .user_record_number = 5 }),
            .comm_type = 2,
            .handle = 0,
            .baud_text = "38400" } },
    { "Talisman: CR LF", "door32.sys",
        "2\r\n7\r\n57600\r\nTalisman v0.50\r\n3\r\nTest Caller\r\ntester\r\n10\r\n30\r\n1\r\n4\r\n",
        { .fields = test_caller({ .com_port = 1,
              .connect_speed = "57600",
              .node_text = "4",
              .dte_rate = "57600",
              .security_level = 10,
              .security_text = "10",
              .minutes_granted = 30,
              .user_record_number = 3 }),
            .comm_type = 2,
            .handle = 7,
            .baud_text = "57600" } },
    { "EleBBS: CR LF and an empty twelfth line", "DOOR32.SYS",
        "2\r\n6\r\n19200\r\nEleBBS 0.12\r\n9\r\nTest Caller\r\ntester\r\n255\r\n90\r\n1\r\n1\r\n\r\n",
        { .fields = test_caller({ .com_port = 1,
              .connect_speed = "19200",
              .node_text = "1",
              .dte_rate = "19200",
              .security_level = 255,
              .security_text = "255",
              .minutes_granted = 90,
              .user_record_number = 9 }),
            .comm_type = 2,
            .handle = 6,
            .baud_text = "19200" } },
};

TEST_F(Door32Sys, AsTodaysBbsesWriteIt)
{
    for (const BbsCase& c : BBS_CASES) {
        SCOPED_TRACE(c.bbs);
        // A file that does not read with result 0 ends the test here, since the record would then
        // say nothing about the row being checked.
        ASSERT_EQ(read_afresh(c.file_name, c.bytes), 0);
        expect_door32(c.expected);
    }
}

// ---- Single lines ----------------------------------------------------------------------

const std::vector<std::string> DOOR32_SYS = {
    "2",
    "9",
    "38400",
    "Some BBS 1.0",
    "42",
    "Jane Q Public",
    "janie",
    "300",
    "60",
    "1",
    "7",
};

// A variation on the valid file DOOR32_SYS. Each change pairs a line number, counted from 1 as in
// the format, with the text that replaces that line. The check takes no arguments because it looks
// at the global record and at line().
struct LinesCase {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> changes;
    std::function<void()> expect;
};

// Shortens the checks below. They use line()-> without testing it, which is undefined on an empty
// optional, so a caller must first make sure that a line was read.
std::optional<door::Door32Line> line()
{
    return door::door32_line();
}

TEST_F(Door32Sys, LineRules)
{
    // Record numbers wrap but minutes are clamped: 70000 keeps its low 16 bits, 4464, while 32768
    // becomes 32767. WWIV's seconds are divided before the clamp: 99999999 / 60 is 1666666, held
    // at 32767, where clamping first would give 546. The handle 4294967301 is 2^32 + 5, so cutting
    // it to 32 bits would wrongly yield descriptor 5.
    const LinesCase cases[] = {
        // Line 1: the kind of line.
        { "a serial caller", { { 1, "1" } },
            [] {
                EXPECT_EQ(door_info.com_port, 1);
                EXPECT_EQ(door_info.connect_speed, "38400");
                EXPECT_EQ(line()->comm_type, door::DOOR32_COMM_SERIAL);
            } },
        { "a local caller", { { 1, "0" }, { 2, "0" } },
            [] {
                EXPECT_EQ(door_info.com_port, 0);
                EXPECT_EQ(door_info.connect_speed, "Local");
                EXPECT_EQ(door_info.dte_rate, "");
                EXPECT_EQ(line()->comm_type, door::DOOR32_COMM_LOCAL);
            } },
        { "an unknown comm type is a remote caller, kept as written", { { 1, "5" } },
            [] {
                EXPECT_EQ(door_info.connect_speed, "38400");
                EXPECT_EQ(line()->comm_type, 5);
            } },
        { "an empty comm type reads as 0, the console", { { 1, "" } },
            [] { EXPECT_EQ(door_info.connect_speed, "Local"); } },
        // Line 2: the handle.
        { "a negative handle is none", { { 2, "-5" } }, [] { EXPECT_EQ(line()->handle, -1); } },
        { "a handle no descriptor can have is none", { { 2, "4294967301" } },
            [] { EXPECT_EQ(line()->handle, -1); } },
        { "an empty handle reads as 0", { { 2, "" } }, [] { EXPECT_EQ(line()->handle, 0); } },
        // Line 3: the speed is a number; text there cannot make the caller local.
        { "a speed of text", { { 3, "Local" } },
            [] {
                EXPECT_EQ(door_info.connect_speed, "0");
                EXPECT_EQ(line()->baud_text, "0");
            } },
        // Lines 6 and 7: the name.
        { "no real name: the alias", { { 6, "" } },
            [] {
                // The alias fills both fields, being a single word.
                EXPECT_EQ(door_info.caller_name, "janie");
                EXPECT_EQ(door_info.caller_first_name, "janie");
            } },
        { "a real name of blanks: the alias", { { 6, "   " } },
            [] { EXPECT_EQ(door_info.caller_name, "janie"); } },
        { "neither name", { { 6, "" }, { 7, "" } }, [] { EXPECT_EQ(door_info.caller_name, ""); } },
        { "long names", { { 6, "Bartholomewsmithersonian Featherstonehaugh" } },
            [] {
                // The full name is cut at 25 characters, which keeps the blank after the 24
                // letters of the first word. The first name has its own limit of 14.
                EXPECT_EQ(door_info.caller_name, "Bartholomewsmithersonian ");
                EXPECT_EQ(door_info.caller_first_name, "Bartholomewsmi");
            } },
        { "a NUL ends a name", { { 6, std::string("Jane\0Public", 11) } },
            [] { EXPECT_EQ(door_info.caller_name, "Jane"); } },
        // Lines 5 and 8: record number and security beyond the record's widths.
        { "a record number beyond 16 bits", { { 5, "70000" } },
            [] { EXPECT_EQ(door_info.user_record_number, 70000 & 0xFFFF); } },
        { "security beyond 8 bits", { { 8, "123456" } },
            [] {
                // The text is cut to five characters before it becomes a number: 12345 & 0xFF is
                // 57, whereas the uncut 123456 would give 64.
                EXPECT_EQ(door_info.security_level, 12345 & 0xFF);
                EXPECT_EQ(door_info.security_text, "12345");
            } },
        // Line 9: minutes, held at the ends of 16 bits.
        { "unlimited minutes", { { 9, "999999" } }, [] { EXPECT_EQ(door_info.minutes_granted, 32767); } },
        { "minutes just beyond 16 bits", { { 9, "32768" } },
            [] { EXPECT_EQ(door_info.minutes_granted, 32767); } },
        { "absurdly negative minutes", { { 9, "-999999" } },
            [] { EXPECT_EQ(door_info.minutes_granted, -32768); } },
        { "minutes of more digits than 64 bits hold", { { 9, "123456789012345678901234567890" } },
            [] {
                // Only the range is fixed for a number this long, not which value in it comes out.
                EXPECT_GE(door_info.minutes_granted, -32768);
                EXPECT_LE(door_info.minutes_granted, 32767);
            } },
        { "seconds from WWIV, its name in any case", { { 4, "  wwiv 5.8" }, { 9, "7200" } },
            [] { EXPECT_EQ(door_info.minutes_granted, 120); } },
        { "less than a minute from WWIV", { { 4, "WWIV" }, { 9, "59" } },
            [] { EXPECT_EQ(door_info.minutes_granted, 0); } },
        { "absurd seconds from WWIV", { { 4, "WWIV" }, { 9, "99999999" } },
            [] { EXPECT_EQ(door_info.minutes_granted, 32767); } },
        { "WWIV only at the start of the name", { { 4, "Not WWIV" }, { 9, "7200" } },
            [] { EXPECT_EQ(door_info.minutes_granted, 7200); } },
        // Line 10: the emulation.
        { "ASCII", { { 10, "0" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "Avatar is ANSI too", { { 10, "2" } }, [] { EXPECT_EQ(door_info.colour, 1); } },
        { "RIP is ANSI too", { { 10, "3" } }, [] { EXPECT_EQ(door_info.colour, 1); } },
        { "emulation 4 is ANSI too", { { 10, "4" } }, [] { EXPECT_EQ(door_info.colour, 1); } },
        { "an unknown emulation is plain", { { 10, "5" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        { "an empty emulation is plain", { { 10, "" } }, [] { EXPECT_EQ(door_info.colour, 0); } },
        // Line 11: the node.
        { "a node of four digits", { { 11, "1234" } }, [] { EXPECT_EQ(door_info.node_text, "123"); } },
        { "no node", { { 11, "" } }, [] { EXPECT_EQ(door_info.node_text, "   "); } },
    };
    // The whole table runs once for each line end, as a CR left on a line would spoil the text
    // fields.
    for (std::string_view line_end : { CR_LF, LF }) {
        for (const LinesCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (line_end == CR_LF ? ", CR LF" : ", LF"));
            ASSERT_EQ(read_afresh("door32.sys", joined(with_lines(DOOR32_SYS, c.changes), line_end)), 0);
            // Guards the line()-> in the checks that follow.
            ASSERT_TRUE(line().has_value());
            c.expect();
        }
    }
}

// A short file is still a success; the missing lines act like empty ones, with the same defaults
// as in the table above.
TEST_F(Door32Sys, ShorterThanElevenLinesReadsTheRestAsEmpty)
{
    // The third line has no line end and must still count in full.
    ASSERT_EQ(read_drop_file("door32.sys", "2\r\n5\r\n9600"), 0);
    EXPECT_EQ(door_info.connect_speed, "9600");
    EXPECT_EQ(door_info.caller_name, "");
    EXPECT_EQ(door_info.minutes_granted, 0);
    EXPECT_EQ(door_info.colour, 0);
    // An absent node gives three blanks, not an empty string.
    EXPECT_EQ(door_info.node_text, "   ");
    EXPECT_EQ(line()->handle, 5);

    // Lines past the eleventh change nothing, and a Ctrl-Z ends the text.
    ASSERT_EQ(read_afresh("door32.sys", joined(DOOR32_SYS, CR_LF) + "0\r\n\r\nextra\r\n"), 0);
    EXPECT_EQ(door_info.node_text, "7");
    // Only the comm type stands before the Ctrl-Z. The complete file behind it must stay unseen,
    // or the name would be Jane Q Public.
    ASSERT_EQ(read_afresh("door32.sys", "0\r\n\x1a" + joined(DOOR32_SYS, CR_LF)), 0);
    EXPECT_EQ(door_info.connect_speed, "Local");
    EXPECT_EQ(door_info.caller_name, "");
}

// ---- Files that cannot be read ---------------------------------------------------------

TEST_F(Door32Sys, ResultCodesAndTheLineLeftBehind)
{
    // This comes before the test writes any door32.sys. Result 1 means there is no such file; 2
    // means it exists but gives no text.
    EXPECT_EQ(door::READ_DROP_FILE(directory.file_path("door32.sys")), 1) << "missing";
    // The kind comes from the path alone, so it is set even though nothing could be opened.
    EXPECT_EQ(door_info.drop_kind, door::DK_DOOR32_SYS);
    EXPECT_FALSE(line().has_value());

    // No bytes at all is a failure, unlike the file of three lines above, which reads with 0.
    EXPECT_EQ(read_afresh("door32.sys", ""), 2) << "empty";
    EXPECT_FALSE(line().has_value());

    // The folder's name ends in door32.sys so that its path still selects this kind. Were it not
    // created, the next call would report a missing file instead.
    ASSERT_EQ(mkdir(directory.file_path("dir.door32.sys").c_str(), 0700), 0);
    EXPECT_EQ(door::READ_DROP_FILE(directory.file_path("dir.door32.sys")), 2) << "a folder";
    EXPECT_FALSE(line().has_value());

    // A line read once is not left behind for a record filled from another kind.
    ASSERT_EQ(read_afresh("door32.sys", joined(DOOR32_SYS, LF)), 0);
    // Shows that there is a line to lose; without it the last check would hold even if nothing
    // were ever cleared.
    EXPECT_TRUE(line().has_value());
    // Two lines are enough for DOOR.SYS to read with 0, so the line is cleared by a successful
    // read of another kind, not by a failure.
    ASSERT_EQ(read_afresh("DOOR.SYS", joined({ "COM1:", "2400" }, CR_LF)), 0);
    EXPECT_FALSE(line().has_value());
}

} // namespace
