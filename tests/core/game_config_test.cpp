// The door configuration file and the game's own DOOR.SYS reader, read as DOS text mode did:
// CR LF and LF alone alike, 80 characters a read, fields cut to their capacity.
#include "core/door_sys_preload.h"
#include "core/dos_text_reader.h"
#include "core/game_config.h"
#include "core/start_files.h"
#include "door/door_info.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::ScratchDirectory;

// The ending goes after every line, the last included, so a joined file always finishes with one.
// An empty string in the list gives a bare line ending, and an empty list gives no bytes at all.
std::string join_lines(const std::vector<std::string>& lines, const std::string& end)
{
    std::string text;
    for (const auto& line : lines)
        text += line + end;
    return text;
}

class ConfigFile : public ::testing::Test {
protected:
    // The readers store into globals, core::game_cfg and door::door_info, which outlive a test.
    // Without the reset a test could pass on values an earlier one left there.
    void SetUp() override { test_support::reset_door_state(); }
    // Returns the type taken from the sixth line; the text fields stay in core::game_cfg, where
    // the tests look at them afterwards.
    std::int16_t read_config(const std::string& bytes)
    {
        directory.write_file("door.cfg", bytes);
        return core::READ_GAME_CFG(directory.file_path("door.cfg").c_str());
    }
    ScratchDirectory directory;
};

struct DropTypeCase {
    const char* sixth_line;
    std::int16_t expected;
};

TEST_F(ConfigFile, SixthLineIsReadAsTheStandardConversionDoes)
{
    // The number is limited to 32 bits first and then cut to its low 16. So 65538 (0x10002) gives
    // 2, while 99999999999999 stops at 0x7FFFFFFF, whose low 16 bits are 0xFFFF, or -1.
    const DropTypeCase cases[] = {
        { "2", 2 },
        { "02", 2 },
        { " 2", 2 },
        { "2x", 2 },
        { "x2", 0 },
        { "", 0 },
        { "-1", -1 },
        { "65538", 2 },
        { "99999999999999", -1 },
    };
    for (const auto& c : cases) {
        std::string file = join_lines({ "Title", "DOOR.SYS", "BBS", "4", "5", c.sixth_line }, "\r\n");
        EXPECT_EQ(read_config(file), c.expected) << '"' << c.sixth_line << '"';
    }
}

TEST_F(ConfigFile, FiveLinesGiveTypeZero)
{
    EXPECT_EQ(read_config(join_lines({ "Title", "DOOR.SYS", "BBS", "4", "5" }, "\n")), 0);
}

TEST_F(ConfigFile, CrLfAndLfAloneReadAlike)
{
    for (const char* end : { "\r\n", "\n" }) {
        read_config(join_lines({ "Vorlane Poker", "/bbs/node1/DOOR.SYS", "My BBS", "x", "y", "2" }, end));
        // The title and the BBS name keep their line feed, but the path loses it, since it is used
        // as a file name.
        EXPECT_EQ(core::game_cfg.game_title.view(), "Vorlane Poker\n");
        EXPECT_EQ(core::game_cfg.drop_file_path.view(), "/bbs/node1/DOOR.SYS");
        EXPECT_EQ(core::game_cfg.bbs_name.view(), "My BBS\n");
    }
}

TEST_F(ConfigFile, LongLinesAreCutToTheirFieldsAndReadOnInEightyCharacterPieces)
{
    std::string forty(40, 'B');
    read_config(join_lines({ std::string(70, 'T'), "DOOR.SYS", forty, "4", "5", "2" }, "\n"));
    // At 70 characters the line still fits one read, so the 12 that don't fit the field are
    // dropped and do not spill into the next line. The line feed lay beyond the cut and goes with
    // them.
    EXPECT_EQ(core::game_cfg.game_title.view(), std::string(58, 'T'));
    EXPECT_EQ(core::game_cfg.bbs_name.view(), std::string(33, 'B')) << "no line feed is kept";

    // A first line of 100 characters is two reads: its last 20 characters become line 2.
    read_config(join_lines({ std::string(80, 'a') + std::string(20, 'p'), "BBS", "3", "4", "2", "9" }, "\n"));
    EXPECT_EQ(core::game_cfg.drop_file_path.view(), std::string(20, 'p'));
    // The extra read moves every later line down by one: BBS is the third read, 3 and 4 the fourth
    // and fifth, and 2 the sixth, which gives the type. The 9 is not used for it.
    EXPECT_EQ(core::game_cfg.drop_file_type, 2);
}

TEST_F(ConfigFile, ACarriageReturnNotBeforeALineFeedIsKept)
{
    read_config("Title\rmore\nDOOR.SYS\r\nBBS\n4\n5\n0\n");
    EXPECT_EQ(core::game_cfg.game_title.view(), "Title\rmore\n");
    EXPECT_EQ(core::game_cfg.drop_file_path.view(), "DOOR.SYS");
}

class DoorSysPreload : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_door_state(); }
    // A 52-line DOOR.SYS with the given lines replaced (1-based), read as the session reads it.
    void read_door_sys(std::vector<std::pair<int, std::string>> changes, const std::string& end = "\r\n",
        int line_count = 52)
    {
        // The file must be written first, because this step also sets the path in core::game_cfg
        // that the reader opens.
        write_door_sys(std::move(changes), end, line_count);
        core::READ_NEW_DOOR_SYS();
    }
    // The same file through the line reader alone, which also reads what cannot be played.
    core::DoorSysReading read_door_sys_lines(
        std::vector<std::pair<int, std::string>> changes, int line_count = 52)
    {
        write_door_sys(std::move(changes), "\r\n", line_count);
        core::DosTextReader reader;
        // An ASSERT cannot be used in a function that returns a value, so a failed open is
        // recorded here and the reading still goes on.
        EXPECT_EQ(reader.open(core::game_cfg.drop_file_path.c_str(), 21), core::TextFileStatus::OK);
        return core::read_door_sys_lines(reader, door::door_info);
    }
    void write_door_sys(
        std::vector<std::pair<int, std::string>> changes, const std::string& end, int line_count)
    {
        std::vector<std::string> lines(52, "0");
        lines[0] = "COM1:";
        lines[1] = "57600";
        lines[3] = "1";
        lines[9] = "Test Caller";
        lines[10] = "Loopback City";
        lines[14] = "100";
        lines[18] = "256";
        lines[19] = "GR";
        // Line numbers start at 1; a 0 would become a huge index. A change beyond line_count is
        // skipped, as the resize below would cut that line off anyway.
        for (auto& [number, text] : changes)
            if (number <= line_count)
                lines[static_cast<std::size_t>(number - 1)] = text;
        lines.resize(static_cast<std::size_t>(line_count));
        directory.write_file("DOOR.SYS", join_lines(lines, end));
        core::game_cfg.drop_file_path = directory.file_path("DOOR.SYS");
    }
    ScratchDirectory directory;
};

TEST_F(DoorSysPreload, ReadsTheCallerAndNoCarriageReturnIsLeft)
{
    for (const char* end : { "\r\n", "\n" }) {
        // Reset on each pass, so that the LF pass cannot succeed on what the CR LF pass stored.
        test_support::reset_door_state();
        read_door_sys({}, end);
        const auto& info = door::door_info;
        EXPECT_EQ(info.caller_name.view(), "Test Caller");
        EXPECT_EQ(info.caller_city.view(), "Loopback City");
        EXPECT_EQ(info.com_port, 1);
        EXPECT_EQ(info.connect_speed.view(), "57600");
        EXPECT_EQ(info.dte_rate.view(), "57600");
        EXPECT_EQ(info.node_text.view(), "1");
        EXPECT_EQ(info.security_level, 100);
        EXPECT_EQ(info.security_text.view(), "100");
        EXPECT_EQ(info.minutes_granted, 256);
        EXPECT_EQ(info.colour, 1);
        EXPECT_TRUE(info.caller_first_name.empty()) << "the game's reader leaves the first name alone";
    }
}

struct ComCase {
    const char* line1;
    const char* line2;
    std::int16_t com_port;
    const char* connect_speed;
};

TEST_F(DoorSysPreload, ComLineDecidesLocalOrRemote)
{
    const ComCase cases[] = {
        { "COM0:", "19200", 0, "Local" },
        { "COM2:", "19200", 2, "19200" },
        { "COM3:", "19200", 0, "Local" }, // not 0, 1 or 2: com_port stays 0
        { "COM", "2400", 0, "Local" },
    };
    for (const auto& c : cases) {
        test_support::reset_door_state();
        read_door_sys({ { 1, c.line1 }, { 2, c.line2 } });
        EXPECT_EQ(door::door_info.com_port, c.com_port) << c.line1;
        EXPECT_EQ(door::door_info.connect_speed.view(), c.connect_speed) << c.line1;
    }
}

// Each case replaces one line but states all three results, so it also shows that the other two
// fields keep their usual 100, 256 and 1.
struct FieldCase {
    int line;
    const char* text;
    std::uint8_t security_level;
    std::int16_t minutes;
    std::uint16_t colour;
};

TEST_F(DoorSysPreload, NumbersFlagsAndClamps)
{
    // The security level wraps while the minutes are clamped: 300 - 256 leaves 44, but 99999,
    // which would be -31073 if cut to 16 bits, becomes 32767. Negative minutes pass unchanged. For
    // colour, GR gives 1, and NG and 7E give 0.
    const FieldCase cases[] = {
        { 15, "255", 255, 256, 1 },
        { 15, "300", 44, 256, 1 }, // the low 8 bits
        { 20, "NG", 100, 256, 0 },
        { 20, "7E", 100, 256, 0 },
        { 19, "32767", 100, 32767, 1 },
        { 19, "99999", 100, 32767, 1 }, // "unlimited" is clamped, not wrapped negative
        { 19, "2147483648", 100, 32767, 1 },
        { 19, "-5", 100, -5, 1 },
        { 19, "", 100, 0, 1 },
    };
    for (const auto& c : cases) {
        test_support::reset_door_state();
        // The line reader is called directly because the empty time left in the last case
        // describes no caller. That is the one case where the condition below is false; even -5
        // minutes counts as a caller.
        const core::DoorSysReading reading = read_door_sys_lines({ { c.line, c.text } });
        EXPECT_EQ(reading.describes_a_caller(), c.line != 19 || *c.text != '\0')
            << "an empty time left is none";
        EXPECT_EQ(door::door_info.security_level, c.security_level) << c.line << ":" << c.text;
        EXPECT_EQ(door::door_info.minutes_granted, c.minutes) << c.line << ":" << c.text;
        EXPECT_EQ(door::door_info.colour, c.colour) << c.line << ":" << c.text;
    }
}

TEST_F(DoorSysPreload, LongNamesAreCutAndShortFilesKeepTheRest)
{
    read_door_sys({ { 10, std::string(40, 'N') }, { 11, std::string(30, 'C') } });
    EXPECT_EQ(door::door_info.caller_name.view(), std::string(25, 'N'));
    EXPECT_EQ(door::door_info.caller_city.view(), std::string(24, 'C'));

    test_support::reset_door_state();
    EXPECT_FALSE(read_door_sys_lines({}, 12).describes_a_caller()) << "a file cut before the time left";
    EXPECT_EQ(door::door_info.caller_name.view(), "Test Caller");
    EXPECT_EQ(door::door_info.security_level, 0) << "line 15 is missing";
    EXPECT_EQ(door::door_info.minutes_granted, 0);
}

TEST(DecimalNumber, StandardConversion)
{
    // Leading blanks, tabs included, and one sign are accepted, and reading stops at the first
    // character that is not a digit. Text without digits gives 0, even after a sign.
    EXPECT_EQ(core::decimal_number("  42abc"), 42);
    EXPECT_EQ(core::decimal_number("\t-7"), -7);
    EXPECT_EQ(core::decimal_number("+3"), 3);
    EXPECT_EQ(core::decimal_number("x1"), 0);
    EXPECT_EQ(core::decimal_number(""), 0);
    EXPECT_EQ(core::decimal_number("-"), 0);
    // Values out of range stop at the nearest 32-bit limit instead of wrapping. The 16-bit results
    // expected for the drop file type and the minutes build on this.
    EXPECT_EQ(core::decimal_number("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(core::decimal_number("-99999999999999999999"), INT32_MIN);
}

} // namespace
