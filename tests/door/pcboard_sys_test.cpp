// PCBOARD.SYS in both layouts, built byte by byte: the fields, the name and node rules, the
// binary-format times, short files, and the file held open and locked until the door closes.
#include "door/door_open_close.h"
#include "door/pcboard_sys.h"
#include "door/time_limits.h"
#include "drop_file_fixture.h"
#include "platform/little_endian.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

namespace {

using door::door_info;
using PcboardSys = drop_file_test::DropFileTest;

// Overwrites in place and keeps the image's length as long as the text fits before the end. A text
// running past the end would lengthen the image, and bytes beyond the text keep their old value.
void put(std::string& image, std::size_t offset, std::string_view text)
{
    image.replace(offset, text.size(), text);
}

// Low byte first: 321 is 0x0141 and is stored as 0x41, 0x01. Both offset and offset + 1 must lie
// inside the image, since indexing does not extend it.
void put_word(std::string& image, std::size_t offset, std::uint16_t word)
{
    image[offset] = static_cast<char>(word & 0xFF);
    image[offset + 1] = static_cast<char>(word >> 8);
}

// Takes the four bytes of a binary-format number as they lie in the file, lowest mantissa byte
// first and exponent last, so a case can hold values that no whole number of seconds would give.
void put_bytes(std::string& image, std::size_t offset, std::array<std::uint8_t, 4> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        image[offset + i] = static_cast<char>(bytes[i]);
}

// The bytes go through uint8_t first because char may be signed: a low byte of 0x80 or more would
// otherwise widen to a negative number and overwrite the high byte in the OR.
std::uint16_t word_at(std::string_view image, std::size_t offset)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(image[offset]) | (static_cast<std::uint8_t>(image[offset + 1]) << 8));
}

// A caller at 14400 baud in the newer layout: 129 bytes.
std::string newer_layout()
{
    std::string image(129, ' ');
    // Four flags of two characters each, "-1" for on and " 0" for off: screen display, printer,
    // page bell and caller alarm. A blank at offset 8 follows them.
    put(image, 0, "-1 0-1 0 ");
    // Fourteen characters for offsets 9 to 22: the error-correcting flag "-1", the graphics letter
    // Y at 11, a blank, the DTE rate 38400 at 13 and the connect speed 14400 at 18. The record
    // number's word follows directly at 23.
    put(image, 9, "-1Y 3840014400");
    put_word(image, 23, 321);
    put(image, 25, "JOHN");
    put(image, 40, "SECRET");
    // 1300 minutes after midnight, the same moment as the text "21:40" at offset 56.
    put_word(image, 52, 21 * 60 + 40);
    put_word(image, 54, 12);
    put(image, 56, "21:40");
    put_word(image, 61, 90);
    put_word(image, 78, 17);
    put(image, 84, "JOHN DOE");
    put_word(image, 109, 60);
    image[111] = 7;
    // The time fills 112 to 116, which puts its ":" at 114 and so marks the newer layout. The two
    // flags after it, at 117 and 119, say that the event is active and does not slide.
    put(image, 112, "22:00-1 0");
    put(image, 125, "2");
    put(image, 128, "Y");
    return image;
}

// A caller at the console in the older layout: 128 bytes, an hour allowed.
std::string older_layout()
{
    // Offset 114 must stay blank in this image; a ":" there would have it read as the newer
    // layout.
    std::string image(128, ' ');
    put(image, 0, "-1 0-1 0 ");
    // The speed field holds four characters, so "Local" is cut to "Loca" and the reader has to
    // complete it.
    put(image, 10, "Loca");
    put(image, 14, "A B C D");
    put(image, 41, "ALICE");
    put(image, 56, "-1");
    put(image, 58, "SECRET");
    put_word(image, 70, 9);
    // The exponent 0x8C is 140, and 140 - 128 leaves 12 binary digits before the point. With the
    // implied top bit, 0x61 becomes 0xE1, and the first 12 bits of 0xE10000 are 0xE10, or 3600.
    put_bytes(image, 72, { 0x00, 0x00, 0x61, 0x8C });
    put_bytes(image, 76, { 0x00, 0x00, 0x61, 0x8C }); // 3600.0
    put_bytes(image, 80, { 0, 0, 0, 0 });
    put(image, 84, "08:15");
    put_word(image, 119, 5);
    put(image, 125, "Y");
    return image;
}

TEST_F(PcboardSys, NewerLayout)
{
    // Kept in a variable because the last check compares it with the copy of the file that the
    // reader stores in the record.
    const std::string image = newer_layout();
    ASSERT_EQ(read_drop_file("PCBOARD.SYS", image), 0);
    EXPECT_EQ(door_info.drop_kind, door::DK_PCBOARD_SYS);
    EXPECT_TRUE(door_info.write_back);
    EXPECT_FALSE(door_info.pcboard_older_layout);
    EXPECT_TRUE(door_info.screen_display);
    EXPECT_FALSE(door_info.printer_on);
    EXPECT_TRUE(door_info.page_bell);
    EXPECT_FALSE(door_info.caller_alarm);
    EXPECT_TRUE(door_info.error_correcting);
    EXPECT_EQ(door_info.colour, 1);
    EXPECT_EQ(door_info.dte_rate, "38400");
    EXPECT_EQ(door_info.connect_speed, "14400");
    EXPECT_EQ(door_info.user_record_number, 321);
    EXPECT_EQ(door_info.caller_first_name, "JOHN");
    EXPECT_EQ(door_info.logon_time, "21:40");
    EXPECT_EQ(door_info.credit_minutes, 17);
    // A name of two words is stored with one blank after it; NameRules covers the other lengths.
    EXPECT_EQ(door_info.caller_name, "JOHN DOE ");
    EXPECT_EQ(door_info.minutes_granted, 60);
    // The node is the byte value 7 at offset 111, not a digit character, and the reader turns it
    // into text.
    EXPECT_EQ(door_info.node_text, "7");
    EXPECT_EQ(door_info.event_time, "22:00");
    EXPECT_TRUE(door_info.event_active);
    EXPECT_FALSE(door_info.event_slides);
    EXPECT_EQ(door_info.com_port, 2);
    EXPECT_EQ(door_info.drop_image_length, 129);
    // The record must hold every byte of the file as read, including those that no field uses.
    EXPECT_EQ(std::string(door_info.drop_image.begin(), door_info.drop_image.end()), image);
}

TEST_F(PcboardSys, OlderLayout)
{
    ASSERT_EQ(read_drop_file("PCBOARD.SYS", older_layout()), 0);
    EXPECT_TRUE(door_info.pcboard_older_layout);
    EXPECT_TRUE(door_info.write_back);
    EXPECT_TRUE(door_info.screen_display);
    EXPECT_TRUE(door_info.page_bell);
    EXPECT_EQ(door_info.connect_speed, "Local");
    EXPECT_EQ(door_info.com_port, 0);
    EXPECT_EQ(door_info.caller_name, "A B C");
    EXPECT_EQ(door_info.caller_first_name, "ALICE");
    EXPECT_EQ(door_info.colour, 1);
    EXPECT_EQ(door_info.user_record_number, 9);
    // The 3600 seconds at offset 76 become 60 minutes.
    EXPECT_EQ(door_info.time_allowed, 60);
    EXPECT_EQ(door_info.logon_time, "08:15");
    EXPECT_EQ(door_info.credit_minutes, 5);
    EXPECT_TRUE(door_info.error_correcting);
    // The node text comes out as three blanks in this layout, while the DTE rate and the event
    // time stay empty.
    EXPECT_EQ(door_info.node_text, "   ");
    EXPECT_EQ(door_info.dte_rate, "");
    EXPECT_EQ(door_info.event_time, "");
    EXPECT_EQ(door_info.minutes_granted, 0) << "computed at door open from time_allowed";
    EXPECT_EQ(door_info.drop_image_length, 128);
}

TEST_F(PcboardSys, OlderLayoutSpeeds)
{
    struct SpeedCase {
        const char* field;
        const char* speed;
        std::int16_t com_port;
    };
    // A caller at the console gets port 0 and a caller with a numeric speed gets port 1. Trailing
    // blanks are dropped, as "300 " shows. "L   " still counts as local for the port although its
    // text is not completed.
    const SpeedCase cases[] = {
        { "Loca", "Local", 0 }, { "2400", "2400", 1 }, { "300 ", "300", 1 },
        { "L   ", "L", 0 }, // too short for the completion
    };
    for (const SpeedCase& c : cases) {
        std::string image = older_layout();
        put(image, 10, c.field);
        ASSERT_EQ(read_afresh("PCBOARD.SYS", image), 0) << c.field;
        EXPECT_EQ(door_info.connect_speed, c.speed) << c.field;
        EXPECT_EQ(door_info.com_port, c.com_port) << c.field;
    }
}

TEST_F(PcboardSys, NameRules)
{
    struct NameCase {
        const char* full_name;
        const char* first_name;
        int result;
        const char* caller_name;
        const char* caller_first_name;
    };
    // Names of one, two and three words are expected with two, one and no blanks after them, and
    // words after the third are dropped. The first name ends at its first blank, so "ANNE MARIE"
    // gives "ANNE" and " JOHN" gives nothing, which makes the whole read fail with code 2.
    const NameCase cases[] = {
        { "JOHN DOE", "JOHN", 0, "JOHN DOE ", "JOHN" },
        { "A B C D", "A", 0, "A B C", "A" },
        { "MARY", "MARY", 0, "MARY  ", "MARY" },
        { "ANNE MARIE SMITH-JONES", "ANNE MARIE", 0, "ANNE MARIE SMITH-JONES", "ANNE" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNO", 0, "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNO" },
        { "JOHN DOE", " JOHN", 2, "", "" },
    };
    for (const NameCase& c : cases) {
        std::string image = newer_layout();
        // Both fields are blanked before they are filled, because put overwrites no more than its
        // own length: "MARY" over "JOHN DOE" would leave "MARY DOE".
        put(image, 84, std::string(25, ' '));
        put(image, 84, c.full_name);
        put(image, 25, std::string(15, ' '));
        put(image, 25, c.first_name);
        EXPECT_EQ(read_afresh("PCBOARD.SYS", image), c.result) << c.full_name;
        // After a failed read the names in the table are placeholders and are not compared.
        if (c.result == 0) {
            EXPECT_EQ(door_info.caller_name, c.caller_name) << c.full_name;
            EXPECT_EQ(door_info.caller_first_name, c.caller_first_name) << c.full_name;
        }
        EXPECT_EQ(door_info.drop_file >= 0, c.result == 0) << c.full_name << ": held only when read";
    }
}

TEST_F(PcboardSys, WithoutCallerIsCode2AndIsNotHeld)
{
    std::string image = newer_layout();
    // Twenty blanks from offset 9 reach to 28 and so wipe out "JOHN" at 25 to 28. The full name at
    // 84 is still there, but without a first name the file has no caller.
    put(image, 9, std::string(20, ' '));
    EXPECT_EQ(read_drop_file("PCBOARD.SYS", image), 2);
    EXPECT_EQ(door_info.drop_file, -1);
    // Closed again: another opener gets it at once.
    EXPECT_EQ(read_afresh("PCBOARD.SYS", newer_layout()), 0);
}

TEST_F(PcboardSys, NodeNumber)
{
    struct NodeCase {
        std::uint8_t node_byte;
        std::uint16_t last_word; // appended after byte 128 when the node byte is 255
        const char* node_text;
    };
    // A node byte up to 254 is the number itself, and 255 sends the reader to the word at the end.
    // 254 and 65535 also show that both are read as unsigned: 65535 gives "535", its last three
    // digits, and not -1.
    const NodeCase cases[] = {
        { 0, 0, "0" },
        { 254, 0, "254" },
        { 255, 12, "12" },
        { 255, 999, "999" },
        { 255, 1234, "234" }, // more than three digits: the last three
        { 255, 65535, "535" },
    };
    for (const NodeCase& c : cases) {
        std::string image = newer_layout();
        image[111] = static_cast<char>(c.node_byte);
        if (c.node_byte == 255) {
            // Adds room for the word first, since put_word cannot lengthen the image. The 129
            // bytes become 131 and the word lies at 129.
            image += "  ";
            put_word(image, image.size() - 2, c.last_word);
        }
        ASSERT_EQ(read_afresh("PCBOARD.SYS", image), 0);
        EXPECT_EQ(door_info.node_text, c.node_text) << int(c.node_byte) << " " << c.last_word;
    }
}

TEST_F(PcboardSys, GraphicsLetter)
{
    struct GraphicsCase {
        char letter;
        std::uint16_t colour_before;
        std::uint16_t colour_after;
    };
    // Y sets the colour to 1 and N sets it to 0. Another character leaves the value as it was, so
    // '7' is tried from both 0 and 1.
    const GraphicsCase cases[] = { { 'Y', 0, 1 }, { 'N', 1, 0 }, { '7', 1, 1 }, { '7', 0, 0 } };
    for (const GraphicsCase& c : cases) {
        std::string image = newer_layout();
        image[11] = c.letter;
        // The reset is done here and not through read_afresh, which would wipe out the colour set
        // on the next line.
        test_support::reset_door_state(false);
        door_info.colour = c.colour_before;
        ASSERT_EQ(read_drop_file("PCBOARD.SYS", image), 0);
        EXPECT_EQ(door_info.colour, c.colour_after) << c.letter << " from " << c.colour_before;
        // This loop bypasses the closing in read_afresh. A descriptor left open would keep its
        // lock on the file, and the next case would get code 1.
        close(door_info.drop_file);
        door_info.drop_file = -1;
    }
}

TEST(PcboardSysTimes, BinaryFormatSecondsTruncatedAndHeldInSixteenBits)
{
    // The top bit of the third byte is the sign, so 0x61 and 0xE1 give 3600 and -3600. In 59.75
    // the exponent 0x86 leaves 6 digits before the point: 0xEF is 111011.11 in binary, and
    // dropping the fraction gives 59.
    struct TimeCase {
        std::array<std::uint8_t, 4> bytes;
        std::int16_t seconds;
    };
    // clang-format off
    const TimeCase cases[] = {
        { { 0x00, 0x00, 0x61, 0x8C }, 3600 },
        { { 0x00, 0x00, 0xE1, 0x8C }, -3600 },
        { { 0x00, 0x00, 0x00, 0x00 }, 0 },
        { { 0xFF, 0xFF, 0xFF, 0x00 }, 0 },      // exponent 0 is zero whatever the mantissa
        { { 0x00, 0x00, 0x00, 0x81 }, 1 },
        { { 0x00, 0x00, 0x00, 0x80 }, 0 },      // 0.5
        { { 0x00, 0x00, 0x6F, 0x86 }, 59 },     // 59.75
        { { 0x00, 0x00, 0xEF, 0x86 }, -59 },    // -59.75, toward zero
        { { 0x00, 0xFE, 0x7F, 0x8F }, 32767 },
        { { 0x00, 0x00, 0x00, 0x90 }, 32767 },  // 32768 is held, not wrapped
        { { 0x00, 0x00, 0x00, 0xFF }, 32767 },
        { { 0x00, 0x00, 0x80, 0x90 }, -32768 },
        { { 0x00, 0x40, 0x9C, 0x90 }, -32768 }, // -40000
        { { 0x00, 0x00, 0x00, 0x01 }, 0 },      // far below one
    };
    // clang-format on
    for (const TimeCase& c : cases) {
        // The bytes are cast to int for the message because a uint8_t would be printed as a
        // character.
        EXPECT_EQ(door::binary_format_seconds(c.bytes), c.seconds)
            << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]) << " "
            << int(c.bytes[3]);
    }
}

TEST_F(PcboardSys, OlderLayoutTimeAllowedInMinutes)
{
    struct AllowedCase {
        std::array<std::uint8_t, 4> bytes;
        std::int16_t minutes;
    };
    // Seconds are cut to a whole number and held to 16 bits before the division by 60. So 59.75
    // seconds give 59 / 60 = 0 minutes, and the largest exponent gives 32767 / 60 = 546.
    const AllowedCase cases[] = {
        { { 0x00, 0x00, 0x61, 0x8C }, 60 }, { { 0x00, 0x00, 0x6F, 0x86 }, 0 }, // 59.75 seconds
        { { 0x00, 0x00, 0x00, 0xFF }, 546 }, // held at 32767 seconds
    };
    for (const AllowedCase& c : cases) {
        std::string image = older_layout();
        put_bytes(image, 76, c.bytes);
        ASSERT_EQ(read_afresh("PCBOARD.SYS", image), 0);
        EXPECT_EQ(door_info.time_allowed, c.minutes);
    }
}

TEST_F(PcboardSys, ShorterThanItsLayout)
{
    // The newer layout up to its ":" at byte 114: the event fields beyond it stay empty.
    ASSERT_EQ(read_drop_file("PCBOARD.SYS", newer_layout().substr(0, 115)), 0);
    EXPECT_FALSE(door_info.pcboard_older_layout);
    EXPECT_EQ(door_info.caller_name, "JOHN DOE ");
    EXPECT_EQ(door_info.minutes_granted, 60);
    EXPECT_EQ(door_info.event_time, "");
    EXPECT_FALSE(door_info.event_active);
    // The port digit at offset 125 lies beyond the cut, so the port keeps the value 0.
    EXPECT_EQ(door_info.com_port, 0);
    EXPECT_EQ(door_info.drop_image_length, 115);

    // Without byte 114 it is the older layout; it must still hold the first name.
    ASSERT_EQ(read_afresh("PCBOARD.SYS", older_layout().substr(0, 56)), 0);
    EXPECT_EQ(door_info.caller_first_name, "ALICE");
    EXPECT_EQ(door_info.colour, 0);
    EXPECT_EQ(door_info.user_record_number, 0);
    EXPECT_EQ(door_info.time_allowed, 0);
    // One byte less is refused although the five letters of ALICE are all present: the field must
    // be there in full, padding included.
    EXPECT_EQ(read_afresh("PCBOARD.SYS", older_layout().substr(0, 55)), 2);
    EXPECT_EQ(read_afresh("PCBOARD.SYS", older_layout().substr(0, 20)), 2);
    EXPECT_EQ(read_afresh("PCBOARD.SYS", "-"), 2);
    EXPECT_EQ(door_info.drop_file, -1);
}

TEST_F(PcboardSys, LongerThanSixteenBitsCanCountIsCode9)
{
    // Tries the limit from both sides: one byte over it gives code 9 and leaves nothing held open,
    // and exactly at it the file is read with its full length recorded.
    std::string image = newer_layout();
    image.resize(door::MOST_PCBOARD_SYS_BYTES + 1, ' ');
    EXPECT_EQ(read_drop_file("PCBOARD.SYS", image), 9);
    EXPECT_EQ(door_info.drop_file, -1);
    image.resize(door::MOST_PCBOARD_SYS_BYTES);
    EXPECT_EQ(read_afresh("PCBOARD.SYS", image), 0);
    EXPECT_EQ(door_info.drop_image_length, door::MOST_PCBOARD_SYS_BYTES);
}

// The exit code of READ_DROP_FILE on the path, run in a child process from a fresh record.
int read_in_other_process(const std::string& path)
{
    // The child gets its own copy of the global door_info, so reading there cannot disturb the
    // record under test. Any lock the child takes itself ends when it exits.
    pid_t child = fork();
    if (child == 0) {
        // Clears the copied record without closing the inherited descriptor. The parent's lock
        // stays in force, because the parent still has the file open.
        door_info = door::DOOR_INFO {};
        // _exit ends the child at once, without running exit handlers or flushing output buffers
        // copied from the test program.
        _exit(door::READ_DROP_FILE(path));
    }
    int status = 0;
    // -1 stands for a child that could not be started or did not exit normally. It cannot be
    // mistaken for a result code, since an exit status lies between 0 and 255.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(PcboardSys, IsHeldOpenAndLockedUntilClosed)
{
    ASSERT_EQ(read_drop_file("PCBOARD.SYS", newer_layout()), 0);
    const std::string path = directory.file_path("PCBOARD.SYS");
    const int held = door_info.drop_file;
    ASSERT_GE(held, 0);
    EXPECT_EQ(lseek(held, 0, SEEK_CUR), 0) << "left at the first byte";
    EXPECT_EQ(fcntl(held, F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_NE(fcntl(held, F_GETFD) & FD_CLOEXEC, 0) << "not passed on to the sysop's shell";

    // Another process reading the same path gets code 1, the same as for a file that cannot be
    // opened.
    EXPECT_EQ(read_in_other_process(path), 1);
    // A flock lock belongs to one opening of the file, so a second open conflicts with it even
    // inside this process. The open itself succeeds, because the lock does not prevent opening.
    const int other = open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the call fail with EWOULDBLOCK. Without it the test would wait forever for a
    // lock that it holds itself.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(other);

    close(held);
    // Marks the descriptor as closed, so that TearDown does not close the same number a second
    // time.
    door_info.drop_file = -1;
    EXPECT_EQ(read_in_other_process(path), 0);
}

TEST_F(PcboardSys, HeldByAnotherOpenerCannotBeOpened)
{
    // Written without being read, because the other opener has to take the lock before the door
    // tries the file.
    ASSERT_TRUE(directory.write_file("PCBOARD.SYS", newer_layout()));
    const std::string path = directory.file_path("PCBOARD.SYS");
    const int other = open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(door::READ_DROP_FILE(path), 1);
    EXPECT_EQ(door_info.drop_file, -1);
    // Closing the only descriptor of that opening releases its lock, so the next read succeeds.
    close(other);
    EXPECT_EQ(door::READ_DROP_FILE(path), 0);
}

TEST_F(PcboardSys, IsWrittenBackInPlaceAtClose)
{
    // The credit word lies at a different offset in each layout, and the minutes left are written
    // at 109 in the newer layout alone.
    struct WriteBackCase {
        const char* what;
        std::string image;
        std::size_t credit_offset;
        bool minutes_at_109;
    };
    const WriteBackCase cases[] = {
        { "newer layout", newer_layout(), 78, true },
        { "older layout", older_layout(), 119, false },
    };
    for (const WriteBackCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read_afresh("PCBOARD.SYS", c.image), 0);
        // The file was read without opening the door, so the fields that closing relies on are
        // filled in by hand. The 23 and 40 differ from the values in both images, which makes a
        // missing write visible.
        door_info.open_time = door::NOW_TEXT();
        door_info.credit_minutes = 23;
        door_info.minutes_granted = 40;
        door::CLOSE_DOOR();
        EXPECT_EQ(door_info.drop_file, -1);

        const std::optional<std::string> written = directory.read_file("PCBOARD.SYS");
        ASSERT_TRUE(written.has_value());
        ASSERT_EQ(written->size(), c.image.size());
        // The expected file is the original with just these words replaced, so comparing the whole
        // also proves that every other byte is unchanged.
        std::string expected = c.image;
        put_word(expected, c.credit_offset, 23);
        if (c.minutes_at_109)
            put_word(expected, 109, 40);
        EXPECT_EQ(*written, expected);
        EXPECT_EQ(word_at(*written, c.credit_offset), 23);
    }
}

TEST_F(PcboardSys, IsTheOnlyKindWrittenBackAtClose)
{
    // A text kind is not held open after the read, and closing the door must leave it byte for
    // byte as it was. A file that had vanished would fail the comparison too, as read_file would
    // then hold no text.
    const std::string text = "ignored\r\nCOM0:\r\n30\r\n";
    ASSERT_EQ(read_drop_file("GENERIC.SYS", text), 0);
    door_info.open_time = door::NOW_TEXT();
    door::CLOSE_DOOR();
    EXPECT_EQ(directory.read_file("GENERIC.SYS"), text);
}

} // namespace
