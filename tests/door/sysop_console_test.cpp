// The sysop console: the status line's views and columns on the local screen's cells, the
// sysop's keys and the PCBOARD.SYS bytes they change, chat between the two sides, and the
// command shell run on the local terminal.
#include "door/door_info.h"
#include "door/key_input.h"
#include "door/sysop_console.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/pc_keys.h"
#include "support/caller_terminal.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_state.h"
#include "support/fake_line_device.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using door::door_info;
using test_support::ClockMovedByWaits;
using test_support::Descriptors;
using test_support::sent_to_caller;

// Key codes share one 16-bit queue with typed characters, so a test can mix them freely: `{ 'a',
// UP_ARROW, 13, 27 }` is a letter, a cursor key, Enter and Escape.
constexpr std::uint16_t ALT_H = platform::KEY_ALT_H;
constexpr std::uint16_t ALT_N = platform::KEY_ALT_N;
constexpr std::uint16_t ALT_X = platform::KEY_ALT_X;
constexpr std::uint16_t F3 = platform::KEY_F3;
constexpr std::uint16_t F4 = platform::KEY_F4;
constexpr std::uint16_t F5 = platform::KEY_F5;
constexpr std::uint16_t F7 = platform::KEY_F7;
constexpr std::uint16_t F8 = platform::KEY_F8;
constexpr std::uint16_t F9 = platform::KEY_F9;
constexpr std::uint16_t F10 = platform::KEY_F10;
constexpr std::uint16_t UP_ARROW = platform::KEY_UP;

// PC text attributes: the low four bits are the foreground, the next three the background, and bit
// 7 is blink. 0xF0 is therefore 0x70 with blink added, so a blinking warning keeps the colours of
// the status line around it.
constexpr std::uint8_t NODE_ATTRIBUTE = 0x0B;
constexpr std::uint8_t STATUS_ATTRIBUTE = 0x70;
constexpr std::uint8_t BLINKING_ATTRIBUTE = 0xF0;

constexpr std::string_view CHAT_START = "Press (ESC) to end chat mode. Sysop chat active. ";
constexpr std::string_view CHAT_END = "\r\nSysop chat ended. ";

// Line and column 1-based, as the status line is described.
std::string line_text(int line)
{
    // The frame counts rows and columns from 0, hence `line - 1` below. The result is as wide as
    // the screen, trailing blanks included, so an expected whole line has to be padded to 80
    // before it is compared.
    std::string text;
    const auto& frame = drivers::local_screen().frame();
    for (int column = 0; column < platform::SCREEN_COLUMNS; ++column)
        text += static_cast<char>(frame.at(line - 1, column).character);
    return text;
}

std::string text_at(int line, int column, std::size_t length)
{
    // `column` is 1-based here, while the tests that call `substr` on a whole `line_text` use
    // 0-based offsets. The cell at `text_at(24, 74, 1)` is the one at `line_text(24).substr(73,
    // 1)`. Mixing the two shifts a check by one cell.
    return line_text(line).substr(static_cast<std::size_t>(column - 1), length);
}

std::uint8_t attribute_at(int line, int column)
{
    // Takes the same 1-based line and column as `text_at`, so a character and its colour can be
    // checked with the same numbers.
    return drivers::local_screen().frame().at(line - 1, column - 1).attribute;
}

std::string padded(std::string text, std::size_t width)
{
    // `resize` also cuts: a text longer than `width` loses its end, so the width must be at least
    // the text's length for the comparison to mean anything.
    text.resize(width, ' ');
    return text;
}

void drain_local_keys()
{
    // Each poll takes a key off the queue and drops it here. With the sysop handler installed the
    // same poll would carry the key out, and a leftover F5 would run a shell, so SetUp and
    // TearDown remove the handler before they call this.
    while (drivers::local_key_waiting())
        drivers::POLL_LOCAL_KEYBOARD();
}

// A PCBOARD.SYS caller on node 1 at 2400 with the toggles written back at close.
class SysopConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the handler comes off, keys left by an earlier test are drained
        // unheeded, the door's state is reset, and then SYSOP_KEY goes in. From there on a polled
        // key reaches the sysop console as it does in the door.
        drivers::set_sysop_key_handler(nullptr);
        drain_local_keys();
        test_support::reset_door_state();
        drivers::set_sysop_key_handler(door::SYSOP_KEY);
        door::status_view = door::SV_CALLER;
        drivers::speaker_silenced = false;
        auto& info = door_info;
        info.drop_kind = door::DK_PCBOARD_SYS;
        info.write_back = true;
        // 129 bytes is the length of the newer PCBOARD.SYS layout. The nine characters copied over
        // its start are two bytes per toggle and one letter: "-1" at 0 for the display, " 0" at 2
        // for the printer, " 0" at 4 for the page bell, " 0" at 6 for the caller alarm, and a
        // blank at 8 for the next caller's letter.
        info.drop_image.assign(129, 0);
        const std::string toggles = "-1 0 0 0 ";
        std::copy(toggles.begin(), toggles.end(), info.drop_image.begin());
        // Has to agree with the "-1" at offset 0 of the image, since the toggle tests expect a
        // flag and its two bytes to move together.
        info.screen_display = true;
        info.node_text = "1";
        info.connect_speed = "2400";
        info.dte_rate = "9600";
        info.caller_name = "JOHN DOE";
        info.caller_city = "SPRINGFIELD";
        info.user_record_number = 5;
        info.logon_time = "10:15";
        info.open_date = "01/02/95";
        info.open_time = door::NOW_TEXT();
        info.minutes_granted = 60;
        drivers::local_screen().SET_LOCAL_ATTRIBUTE(0x07);
        // Called for its side effect: it takes whatever setting up has sent, so a test that
        // compares the caller's output starts from nothing.
        sent_to_caller();
    }
    void TearDown() override
    {
        // Some tests leave a key queued on purpose, such as the 'z' behind F8. Removing the
        // handler first keeps such a key from acting on the state while it is drained.
        drivers::set_sysop_key_handler(nullptr);
        drain_local_keys();
    }

    // The key as the local keyboard poll hands it on: 0 when the sysop console took it.
    static std::uint16_t press(std::uint16_t key)
    {
        // The poll's result is used just as a yes or no. When a key is there for the game, its
        // code is read from `last_local_key`, so cursor keys and letters come back as the value
        // that was queued.
        drivers::queue_local_key(key);
        return drivers::POLL_LOCAL_KEYBOARD() == 0 ? 0 : drivers::last_local_key;
    }
    // The key, with the keys typed after it queued behind it, as one poll takes the first.
    static std::uint16_t press_and_type(std::uint16_t key, std::initializer_list<std::uint16_t> typed_after)
    {
        // The later keys must be queued before the poll, because a chat runs inside that one poll:
        // SYSOP_KEY does not return until the chat is over, and the chat reads its keys from the
        // same queue.
        drivers::queue_local_key(key);
        for (std::uint16_t next : typed_after)
            drivers::queue_local_key(next);
        return drivers::POLL_LOCAL_KEYBOARD() == 0 ? 0 : drivers::last_local_key;
    }
    static std::string image_bytes(std::size_t offset, std::size_t count)
    {
        // There is no range check: `offset + count` must lie within the held image. Tests that
        // shorten or clear the image have to keep to what is left of it.
        return std::string(door_info.drop_image.begin() + static_cast<long>(offset),
            door_info.drop_image.begin() + static_cast<long>(offset + count));
    }
    static void receive_from_caller(std::string_view bytes) { test_support::caller_types(bytes); }
};

// ---- Which keys the sysop console takes ----

TEST_F(SysopConsole, TextDropFilesLeaveTheBbsTogglesAndTheLetterToTheGame)
{
    // These two kinds hand the five keys to the game, so they are read through READ_KEY, the
    // game's own way in, and must arrive unchanged. Neither the flags nor the first nine image
    // bytes may move, although `write_back` is on and an image is held.
    for (auto kind : { door::DK_DOOR_SYS, door::DK_CALLINFO_BBS }) {
        door_info.drop_kind = kind;
        for (std::uint16_t key : { F3, F4, F7, ALT_N, ALT_X }) {
            drivers::queue_local_key(key);
            EXPECT_EQ(door::READ_KEY(), key) << "kind " << int(kind);
        }
        EXPECT_FALSE(door_info.printer_on || door_info.page_bell || door_info.caller_alarm);
        EXPECT_EQ(image_bytes(0, 9), "-1 0 0 0 ");
        // The rest of the table is the sysop's whatever the drop file.
        EXPECT_EQ(press(ALT_H), 0);
    }
}

TEST_F(SysopConsole, OtherDropFilesTakeTheWholeTableAndNothingElse)
{
    // The counterpart of the test above: under these four kinds the same five keys are swallowed,
    // and Alt-H with them. The up arrow shows that a key outside the table still passes through to
    // the game.
    for (auto kind :
        { door::DK_PCBOARD_SYS, door::DK_DORINFO_DEF, door::DK_GENERIC_SYS, door::DK_PRELOADED }) {
        door_info.drop_kind = kind;
        for (std::uint16_t key : { F3, F4, F7, ALT_N, ALT_X, ALT_H })
            EXPECT_EQ(press(key), 0) << "kind " << int(kind) << " key " << key;
        EXPECT_EQ(press(UP_ARROW), UP_ARROW);
        // Mind the two meanings of 0. From SYSOP_KEY itself it says that the key was not taken;
        // from `press` it says that the key was taken and nothing is left for the game.
        EXPECT_EQ(door::SYSOP_KEY(platform::KEY_F2), 0); // not the sysop's
    }
}

TEST_F(SysopConsole, ExitKeyEndsTheSessionForTheSysop)
{
    // DK_DOOR_SYS is one of the kinds that leave the toggles to the game, so this also shows that
    // F8 remains the sysop's there.
    door_info.drop_kind = door::DK_DOOR_SYS;
    EXPECT_EQ(press(F8), 0);
    EXPECT_TRUE(door_info.session_ended);
    EXPECT_EQ(door_info.exit_reason, door::EXIT_SYSOP);
}

// ---- The BBS's toggles ----

struct ToggleCase {
    std::uint16_t key;
    // A pointer to member, so that one loop can read whichever flag the row names. `offset` is the
    // first of the two image bytes belonging to that flag.
    bool door::DOOR_INFO::*flag;
    std::size_t offset;
};

TEST_F(SysopConsole, TogglesFlipTheFlagAndItsTwoBytesInThePcboardImage)
{
    // F9 starts on and the other three start off, so both directions are covered. F3 turns the
    // bytes at 2 and 3 from " 0" to "-1" and back; F9 turns those at 0 and 1 from "-1" to " 0" and
    // back. After the second press the nine bytes are compared whole, which would show a write
    // that strayed into a neighbour.
    const ToggleCase cases[] = {
        { F3, &door::DOOR_INFO::printer_on, 2 },
        { F4, &door::DOOR_INFO::page_bell, 4 },
        { F7, &door::DOOR_INFO::caller_alarm, 6 },
        { F9, &door::DOOR_INFO::screen_display, 0 },
    };
    for (const auto& c : cases) {
        const bool before = door_info.*c.flag;
        const std::string image_before = image_bytes(0, 9);
        EXPECT_EQ(press(c.key), 0);
        EXPECT_EQ(door_info.*c.flag, !before) << c.key;
        EXPECT_EQ(image_bytes(c.offset, 2), before ? " 0" : "-1") << c.key;
        EXPECT_EQ(press(c.key), 0);
        EXPECT_EQ(door_info.*c.flag, before) << c.key;
        EXPECT_EQ(image_bytes(0, 9), image_before) << c.key;
    }
    EXPECT_EQ(sent_to_caller(), "") << "the toggles send nothing to the caller";
}

TEST_F(SysopConsole, CallerAlarmSilencesTheSpeakerWhileOn)
{
    // The alarm works on two sides: its flag goes to the drop file's image, and `speaker_silenced`
    // follows it at once in the driver.
    press(F7);
    EXPECT_TRUE(drivers::speaker_silenced);
    press(F7);
    EXPECT_FALSE(drivers::speaker_silenced);
}

TEST_F(SysopConsole, TogglesShowOnTheCallerViewInAlarmBellPrinterOrder)
{
    // The marks have no fixed places: those that are on are set side by side from column 19.
    // Alone, (P) takes columns 19 to 21; with the alarm and the bell on as well it moves to 25 to
    // 27. The keys are pressed in the order printer, alarm, bell, so the display order cannot come
    // from the order of pressing.
    press(F3);
    EXPECT_EQ(text_at(25, 1, 24), "01/02/95          (P)   ");
    press(F7);
    press(F4);
    EXPECT_EQ(text_at(25, 1, 28), "01/02/95          (A)(B)(P) ");
}

TEST_F(SysopConsole, TogglesStillChangeWithTheDisplayOff)
{
    // The display is switched off by hand and not with F9, so the two image bytes are set to " 0"
    // by hand as well, to keep the flag and the image in step.
    door_info.screen_display = false;
    door_info.drop_image[0] = ' ';
    door_info.drop_image[1] = '0';
    press(F3);
    EXPECT_TRUE(door_info.printer_on);
    EXPECT_EQ(image_bytes(2, 2), "-1");
    EXPECT_EQ(line_text(24), std::string(80, ' ')) << "nothing is drawn";
}

TEST_F(SysopConsole, ToggleWithoutAHeldImageOnlyFlips)
{
    // TOGGLE_DROP_FLAG returns the flipped value and writes the image as a side effect. The flip
    // must still happen when there is no image to write to.
    door_info.drop_image.clear();
    EXPECT_TRUE(door::TOGGLE_DROP_FLAG(false, 2));
    EXPECT_FALSE(door::TOGGLE_DROP_FLAG(true, 2));
    EXPECT_TRUE(door_info.drop_image.empty());
    // Offset 2 needs bytes 2 and 3, and an image of three bytes ends at 2. The field is then
    // skipped whole; writing the half that fits would leave a broken value.
    door_info.drop_image.assign(3, 'x');
    EXPECT_TRUE(door::TOGGLE_DROP_FLAG(false, 2));
    EXPECT_EQ(image_bytes(0, 3), "xxx") << "an image too short for the field is left alone";
}

// ---- The caller view ----

struct FirstLineCase {
    door::DROP_KIND kind;
    const char* node;
    const char* speed;
    bool error_correcting;
    bool local_mode;
    std::uint16_t record;
    const char* city;
    // Just the start of the line is compared. The blanks at its end are part of the check: they
    // prove that nothing follows the last field shown.
    const char* expected_start;
};

TEST_F(SysopConsole, CallerViewFirstLineNamesNodeSpeedAndCaller)
{
    // What the rows pin down: the E for error correction is not shown for the local caller, user
    // record 1 is shown as SYSOP instead of the caller's name, the generic kind shows no speed, an
    // empty node leaves no leading blank, and an empty city takes its " - " away with it.
    const FirstLineCase cases[] = {
        { door::DK_PCBOARD_SYS, "1", "2400", false, false, 5, "SPRINGFIELD",
            "1 (2400) JOHN DOE - SPRINGFIELD " },
        { door::DK_PCBOARD_SYS, "1", "2400", true, false, 5, "SPRINGFIELD",
            "1 (2400E) JOHN DOE - SPRINGFIELD " },
        { door::DK_PCBOARD_SYS, "1", "Local", true, true, 5, "", "1 (Local) JOHN DOE   " },
        { door::DK_DOOR_SYS, "12", "9600", false, false, 1, "TOWN", "12 (9600) SYSOP - TOWN " },
        { door::DK_GENERIC_SYS, "3", "2400", true, false, 5, "", "3 JOHN DOE   " },
        { door::DK_DORINFO_DEF, "", "2400", false, false, 5, "", "(2400) JOHN DOE   " },
    };
    for (const auto& c : cases) {
        door_info.drop_kind = c.kind;
        door_info.node_text = c.node;
        door_info.connect_speed = c.speed;
        door_info.error_correcting = c.error_correcting;
        door_info.local_mode = c.local_mode;
        door_info.user_record_number = c.record;
        door_info.caller_city = c.city;
        door::REFRESH_STATUS_LINE();
        const std::string expected = c.expected_start;
        EXPECT_EQ(line_text(24).substr(0, expected.size()), expected) << c.expected_start;
    }
}

TEST_F(SysopConsole, CallerViewColumnsHoldWhateverComesBefore)
{
    struct Caller {
        const char* node;
        const char* name;
        const char* city;
    };
    // From nothing at all to full fields: the columns to the right must stay in place for both
    // extremes.
    const Caller callers[] = {
        { "", "", "" }, { "1", "AL", "" },
        { "123", "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWX" }, // every field full
    };
    door_info.drop_kind = door::DK_PRELOADED; // the longest second line: security and toggles
    door_info.security_level = 255;
    door_info.error_correcting = true;
    door_info.connect_speed = "19200";
    door_info.caller_alarm = door_info.page_bell = door_info.printer_on = true;
    door_info.write_back = false;
    for (const auto& caller : callers) {
        door_info.node_text = caller.node;
        door_info.caller_name = caller.name;
        door_info.caller_city = caller.city;
        door::REFRESH_STATUS_LINE();
        const std::string first = line_text(24);
        const std::string second = line_text(25);
        // Compared with the record's own `clock_text` and not with a literal, so the check holds
        // at whatever time the test runs. Offset 68 is column 69, and the logon time follows after
        // the cell of the next caller's letter, blank here.
        EXPECT_EQ(first.substr(68, 5), door_info.clock_text.view().substr(0, 5)) << caller.name;
        EXPECT_EQ(first.substr(73, 7), " 10:15 ") << caller.name;
        EXPECT_EQ(second.substr(45, 10), "ALT-H=Help") << caller.name;
        EXPECT_EQ(second.substr(66, 13), "VORLANE POKER") << caller.name;
        EXPECT_EQ(second.substr(0, 38), "01/02/95  Sec=255" + std::string(10, ' ') + "(A)(B)(P)  ");
    }
    // The last caller is still on the screen after the loop. The text is 3 + 1 + 8 + 1 + 25 + 3 +
    // 24 = 65 characters, so it ends at column 65, short of the clock at column 69. A longer field
    // would have to be cut or it would run into the clock.
    const std::string longest = "123 (19200E) ABCDEFGHIJKLMNOPQRSTUVWXY - ABCDEFGHIJKLMNOPQRSTUVWX";
    EXPECT_EQ(line_text(24).substr(0, longest.size() + 1), longest + " ");
}

struct SecondLineCase {
    door::DROP_KIND kind;
    const char* expected_start;
};

TEST_F(SysopConsole, CallerViewSecondLineShowsSecurityOrToggles)
{
    const SecondLineCase cases[] = {
        { door::DK_DOOR_SYS, "01/02/95  Sec=100          " },
        { door::DK_CALLINFO_BBS, "01/02/95  Sec=100          " },
        { door::DK_DORINFO_DEF, "01/02/95  Sec=100          " },
        { door::DK_PRELOADED, "01/02/95  Sec=20          (A)(P)" },
        { door::DK_PCBOARD_SYS, "01/02/95          (A)(P)" },
        { door::DK_GENERIC_SYS, "01/02/95          (A)(P)" },
    };
    // The text and the number differ on purpose: "Sec=100" shows that a kind reads
    // `security_text`, and "Sec=20" that it reads `security_level`. The page bell stays off, so
    // (A) and (P) must close up with no gap.
    door_info.security_text = "100";
    door_info.security_level = 20;
    door_info.caller_alarm = door_info.printer_on = true;
    for (const auto& c : cases) {
        door_info.drop_kind = c.kind;
        door::REFRESH_STATUS_LINE();
        // Built from the inside out: the start is padded to 45, ten characters of help hint make
        // 55, padding takes it to 66, and the thirteen of the title make 79. That is why 79
        // characters are compared and not 80.
        const std::string expected
            = padded(padded(c.expected_start, 45) + "ALT-H=Help", 66) + "VORLANE POKER";
        EXPECT_EQ(line_text(25).substr(0, 79), expected) << int(c.kind);
    }
}

struct AttributeCase {
    door::DROP_KIND kind;
    bool older_layout;
    std::uint8_t node_attribute;
};

TEST_F(SysopConsole, NodeIsCyanExceptForGenericAndTheOlderPcboardLayout)
{
    const AttributeCase cases[] = {
        { door::DK_PCBOARD_SYS, false, NODE_ATTRIBUTE },
        { door::DK_PCBOARD_SYS, true, STATUS_ATTRIBUTE },
        { door::DK_GENERIC_SYS, false, STATUS_ATTRIBUTE },
        { door::DK_DOOR_SYS, false, NODE_ATTRIBUTE },
    };
    // The letter goes in before the loop and is looked at after it, when the last row drawn was
    // DK_DOOR_SYS. The columns tested inside the loop leave out 74, because the letter blinks
    // there.
    door_info.drop_image[8] = 'X';
    for (const auto& c : cases) {
        door_info.drop_kind = c.kind;
        door_info.pcboard_older_layout = c.older_layout;
        door::REFRESH_STATUS_LINE();
        EXPECT_EQ(attribute_at(24, 1), c.node_attribute) << int(c.kind);
        EXPECT_EQ(attribute_at(24, 2), c.node_attribute) << "the space after the node";
        for (int column : { 3, 40, 69, 80 })
            EXPECT_EQ(attribute_at(24, column), STATUS_ATTRIBUTE) << column;
        for (int column : { 1, 46, 79 })
            EXPECT_EQ(attribute_at(25, column), STATUS_ATTRIBUTE) << column;
    }
    EXPECT_EQ(text_at(24, 74, 1), "X");
    EXPECT_EQ(attribute_at(24, 74), BLINKING_ATTRIBUTE);
}

TEST_F(SysopConsole, DrawingLeavesTheTextWindowAndTheCursorAsTheyWere)
{
    auto& screen = drivers::local_screen();
    for (int line = 1; line <= 23; ++line) {
        screen.SET_LOCAL_CURSOR(line, 1);
        screen.SCREEN_PUT_CHAR(static_cast<std::uint8_t>('A' + line - 1));
    }
    screen.SET_LOCAL_CURSOR(23, 7);
    screen.SET_LOCAL_ATTRIBUTE(0x1E);
    door::REFRESH_STATUS_LINE();
    for (int line = 1; line <= 23; ++line)
        EXPECT_EQ(text_at(line, 1, 1), std::string(1, static_cast<char>('A' + line - 1))) << line;
    EXPECT_EQ(screen.cursor_line(), 23);
    EXPECT_EQ(screen.cursor_column(), 7);
    EXPECT_EQ(screen.local_attribute(), 0x1E);
    EXPECT_EQ(screen.text_window_bottom(), drivers::STATUS_TEXT_WINDOW_BOTTOM);
    // The flag must be released when the drawing is done: while it is set, a refresh is dropped,
    // as the test of a draw in progress shows.
    EXPECT_FALSE(screen.status_line_busy);
}

TEST_F(SysopConsole, ControlCodesInDropFileTextsShowAsQuestionMarks)
{
    // The replacement is one for one, so the CR and the LF become two question marks and the
    // columns after the name can still be counted. Written raw, they would move the cursor in the
    // middle of the drawing.
    door_info.caller_name = "EVIL\r\nNAME";
    door::REFRESH_STATUS_LINE();
    EXPECT_EQ(text_at(24, 1, 22), "1 (2400) EVIL??NAME - ");
    EXPECT_EQ(line_text(23), std::string(80, ' ')) << "the line above stays clear";
}

// ---- Refresh and blank ----

TEST_F(SysopConsole, RefreshIsDroppedWhileADrawIsInProgressButClearsTheMinuteFlag)
{
    // Setting the flag by hand stands for a refresh that arrives in the middle of a draw. It must
    // leave the screen and the view alone, where an ordinary refresh goes back to the caller view,
    // yet the minute counts as dealt with.
    drivers::local_screen().status_line_busy = true;
    drivers::timer_state().minute_flag = true;
    door::status_view = door::SV_KEY_HELP;
    door::REFRESH_STATUS_LINE();
    EXPECT_EQ(line_text(24), std::string(80, ' '));
    EXPECT_FALSE(drivers::timer_state().minute_flag);
    EXPECT_EQ(door::status_view, door::SV_KEY_HELP);

    drivers::local_screen().status_line_busy = false;
    door_info.screen_display = false;
    drivers::timer_state().minute_flag = true;
    door::REFRESH_STATUS_LINE();
    EXPECT_EQ(line_text(24), std::string(80, ' ')) << "nothing is drawn with the display off";
    EXPECT_FALSE(drivers::timer_state().minute_flag);
}

TEST_F(SysopConsole, BlankFillsBothLinesAndKeepsTheView)
{
    // Drawn first so that there is text to blank. The view is then changed by hand, since a
    // refresh would have set it back to the caller view, and blanking must not.
    door::REFRESH_STATUS_LINE();
    door::status_view = door::SV_PORT_STATUS;
    auto& screen = drivers::local_screen();
    screen.SET_LOCAL_CURSOR(5, 7);
    screen.SET_LOCAL_ATTRIBUTE(0x1E);
    door::BLANK_STATUS_LINE();
    for (int line : { 24, 25 }) {
        EXPECT_EQ(line_text(line), std::string(80, ' ')) << line;
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(attribute_at(line, column), STATUS_ATTRIBUTE) << line << "," << column;
    }
    EXPECT_EQ(door::status_view, door::SV_PORT_STATUS);
    EXPECT_EQ(screen.cursor_line(), 5);
    EXPECT_EQ(screen.cursor_column(), 7);
    EXPECT_EQ(screen.local_attribute(), 0x1E);
    EXPECT_FALSE(screen.status_line_busy);
}

// ---- Alt-H and the other views ----

TEST_F(SysopConsole, AltHCyclesCallerKeyHelpPortAndBackToCaller)
{
    door::REFRESH_STATUS_LINE();
    EXPECT_EQ(press(ALT_H), 0);
    EXPECT_EQ(door::status_view, door::SV_KEY_HELP);
    EXPECT_EQ(line_text(24), padded("1  Alt ->  N=Next X=DOS H=Com port status", 80));
    EXPECT_EQ(line_text(25),
        padded("   F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat", 80));

    press(ALT_H);
    EXPECT_EQ(door::status_view, door::SV_PORT_STATUS);
    EXPECT_EQ(text_at(24, 1, 17), "1  DTE Baud: 9600");

    press(ALT_H);
    EXPECT_EQ(door::status_view, door::SV_CALLER);
    EXPECT_EQ(text_at(24, 1, 18), "1 (2400) JOHN DOE ");

    // A further Alt-H puts the key help up again, so that the refresh has another view to return
    // from.
    press(ALT_H);
    door::REFRESH_STATUS_LINE();
    EXPECT_EQ(door::status_view, door::SV_CALLER) << "a refresh returns to the caller view";
    EXPECT_EQ(text_at(24, 1, 18), "1 (2400) JOHN DOE ");
}

TEST_F(SysopConsole, AltHWithTheDisplayOffIsTakenAndDoesNothing)
{
    door_info.screen_display = false;
    // A copy of the whole frame, so that the comparison covers characters and attributes of the
    // entire screen and not just the status line.
    const platform::Frame before = drivers::local_screen().frame();
    EXPECT_EQ(press(ALT_H), 0);
    EXPECT_EQ(door::status_view, door::SV_CALLER);
    EXPECT_TRUE(drivers::local_screen().frame() == before);
}

struct PortCase {
    const char* connect_speed;
    // The chip's name follows from the depth: 15 gives the 16550A text and 1 gives "8250/16450". A
    // local caller has no port in use, so "N/A" is expected there even with a depth of 15.
    std::uint16_t fifo_depth;
    bool error_correcting;
    bool xoff_held;
    std::uint16_t refused_count;
    const char* uart;
};

TEST_F(SysopConsole, PortViewShowsTheLineTheUartAndItsWarnings)
{
    const PortCase cases[] = {
        { "2400", 15, true, false, 0, "16550A FIFO enabled" },
        { "14400", 1, false, true, 0, "8250/16450" },
        { "Local", 15, false, false, 3, "N/A" },
        { "2400", 1, true, true, 1, "8250/16450" },
    };
    for (const auto& c : cases) {
        door_info.connect_speed = c.connect_speed;
        door_info.error_correcting = c.error_correcting;
        auto& serial = drivers::serial_state();
        serial.fifo_depth = c.fifo_depth;
        serial.xoff_held = c.xoff_held;
        serial.refused_count = c.refused_count;
        // The view is set first, since blanking keeps it. REFRESH_STATUS_LINE cannot be used here
        // because it returns to the caller view, so the lines are blanked and drawn directly.
        // Blanking also removes the previous row's longer texts, and the busy flag is cleared by
        // hand so that the next round starts idle.
        door::status_view = door::SV_PORT_STATUS;
        door::BLANK_STATUS_LINE();
        door::DRAW_STATUS_LINE();
        drivers::local_screen().status_line_busy = false;

        const std::string first = line_text(24);
        const std::string second = line_text(25);
        EXPECT_EQ(first.substr(0, 17), "1  DTE Baud: 9600");
        EXPECT_EQ(first.substr(19, 13), c.error_correcting ? " ErrCorr: Yes" : " ErrCorr: No ");
        // The label is 11 characters, so the length compared grows with the speed. "14400" runs
        // from offset 13 to 17 and leaves offset 18 free before the UART label at 19.
        EXPECT_EQ(second.substr(2, 11 + door_info.connect_speed.size()),
            " Carrier : " + std::string(door_info.connect_speed.view()));
        EXPECT_EQ(
            second.substr(19, 10 + std::string_view(c.uart).size()), std::string(" Uart   : ") + c.uart);

        // The digits are the modem lines as the status query left them.
        const char cts = serial.output_held ? '0' : '1';
        EXPECT_EQ(first.substr(49, 14), std::string(" CTS: ") + cts + " DCD: " + (serial.dcd_on ? '1' : '0'));
        EXPECT_EQ(second.substr(49, 14),
            std::string(" DSR: ") + (serial.dsr_on ? '1' : '0') + " DTR: " + (serial.dtr_on ? '1' : '0'));

        // The warnings share offset 66, one on each line. Where there is no warning its cells must
        // be blank and in the steady attribute, so both the text and the blink are checked for the
        // two outcomes.
        EXPECT_EQ(second.substr(66, 4), c.xoff_held ? "FLOW" : "    ") << c.connect_speed;
        EXPECT_EQ(first.substr(66, 11), c.refused_count != 0 ? "TQUEUE FULL" : "           ");
        EXPECT_EQ(attribute_at(25, 67), c.xoff_held ? BLINKING_ATTRIBUTE : STATUS_ATTRIBUTE);
        EXPECT_EQ(attribute_at(24, 67), c.refused_count != 0 ? BLINKING_ATTRIBUTE : STATUS_ATTRIBUTE);
        EXPECT_EQ(attribute_at(24, 50), STATUS_ATTRIBUTE);
    }
}

// ---- The next-caller letter ----

struct LetterCase {
    std::uint8_t stored;
    std::vector<std::uint16_t> keys;
    std::uint8_t expected;
};

TEST_F(SysopConsole, AltXAndAltNSetReplaceAndClearTheNextCallerLetter)
{
    // A key writes its own letter over a blank or over the other letter, and pressing it again
    // clears it. From a blank, Alt-X gives 'X' and a second Alt-X gives ' ', while Alt-X then
    // Alt-N gives 'N'.
    const LetterCase cases[] = {
        { ' ', { ALT_X }, 'X' },
        { ' ', { ALT_X, ALT_X }, ' ' },
        { ' ', { ALT_X, ALT_N }, 'N' },
        { ' ', { ALT_N, ALT_N }, ' ' },
        { 'N', { ALT_X }, 'X' },
        { 'X', { ALT_X }, ' ' },
    };
    for (const auto& c : cases) {
        door_info.drop_image[8] = c.stored;
        // Draws the stored letter and the clock first. The checks after the keys then show that
        // the letter's cell changed, blinking when a letter stands in it, while the clock beside
        // it was left as it was.
        door::REFRESH_STATUS_LINE();
        for (std::uint16_t key : c.keys)
            EXPECT_EQ(press(key), 0);
        EXPECT_EQ(door_info.drop_image[8], c.expected) << c.stored << " then " << c.keys.size() << " keys";
        EXPECT_EQ(text_at(24, 74, 1), std::string(1, static_cast<char>(c.expected)));
        EXPECT_EQ(attribute_at(24, 74), c.expected == ' ' ? STATUS_ATTRIBUTE : BLINKING_ATTRIBUTE);
        EXPECT_EQ(door::status_view, door::SV_CALLER);
        EXPECT_EQ(text_at(24, 69, 5), door_info.clock_text.view().substr(0, 5)) << "the rest stays";
    }
}

TEST_F(SysopConsole, NextCallerKeysWithTheDisplayOffDrawOnlyTheNode)
{
    door_info.screen_display = false;
    door_info.drop_image[8] = ' ';
    drivers::local_screen().CLEAR_LOCAL_SCREEN();
    EXPECT_EQ(press(ALT_X), 0);
    EXPECT_EQ(line_text(24), padded("1 ", 80));
    EXPECT_EQ(line_text(25), std::string(80, ' '));
    EXPECT_EQ(door_info.drop_image[8], ' ');
}

TEST_F(SysopConsole, NextCallerKeysWithoutWriteBackChangeNothing)
{
    // With no write-back the letter could not reach the BBS, so it is not changed. The key is
    // still taken and does not fall through to the game.
    door_info.write_back = false;
    door_info.drop_image[8] = ' ';
    door::REFRESH_STATUS_LINE();
    EXPECT_EQ(press(ALT_N), 0);
    EXPECT_EQ(door_info.drop_image[8], ' ');
    EXPECT_EQ(text_at(24, 74, 1), " ");
}

// ---- The local display ----

TEST_F(SysopConsole, DisplayToggledTwiceLeavesOnlyTheNoticeAndTheStatusLine)
{
    auto& screen = drivers::local_screen();
    for (int line = 1; line <= 23; ++line) {
        screen.SET_LOCAL_CURSOR(line, 1);
        for (int column = 0; column < 40; ++column)
            screen.SCREEN_PUT_CHAR('Z');
    }
    door::REFRESH_STATUS_LINE();

    press(F9);
    EXPECT_FALSE(door_info.screen_display);
    EXPECT_EQ(image_bytes(0, 2), " 0");
    for (int line = 1; line <= 25; ++line)
        EXPECT_EQ(line_text(line), std::string(80, ' ')) << line;

    press(F9);
    EXPECT_TRUE(door_info.screen_display);
    EXPECT_EQ(image_bytes(0, 2), "-1");
    EXPECT_EQ(line_text(1), padded("<Screen Display On>", 80));
    for (int line = 2; line <= 23; ++line) {
        EXPECT_EQ(line_text(line), std::string(80, ' ')) << line;
        EXPECT_EQ(attribute_at(line, 1), 0x07) << line;
    }
    EXPECT_EQ(text_at(24, 1, 18), "1 (2400) JOHN DOE ");
    EXPECT_EQ(text_at(25, 67, 13), "VORLANE POKER");
    EXPECT_EQ(screen.text_window_bottom(), drivers::STATUS_TEXT_WINDOW_BOTTOM);
    EXPECT_EQ(sent_to_caller(), "");
    // F9 touches the sysop's screen alone. Chat is the contrast: it draws over the caller's screen
    // as well and therefore leaves this mark set for the game.
    EXPECT_FALSE(door::take_caller_screen_lost()) << "the caller's screen is not repainted";
}

// ---- Chat ----

TEST_F(SysopConsole, ChatEchoesBothSidesAndOnlyALocalEscapeEndsIt)
{
    // The pause after the last words passes on the door's clock.
    ClockMovedByWaits clock(Descriptors::looked_at);
    // The chat takes one byte from the caller and one key from the sysop in turn: h, a, i, the
    // arrow (not echoed), the caller's Escape (echoed like a character), Enter as CR LF, the "!",
    // and then the sysop's Escape, which ends it. The output expected below is this order written
    // out.
    receive_from_caller("hi\x1b!");
    drivers::timer_state().minute_flag = true;
    EXPECT_EQ(press_and_type(F10, { 'a', UP_ARROW, 13, 27 }), 0);
    EXPECT_EQ(sent_to_caller(),
        "\f" + std::string(CHAT_START) + "\r\n" + "ha" + "i" + "\x1b\r\n" + "!" + "\f"
            + std::string(CHAT_END));
    // The flag was set by hand before the chat. A refresh would have cleared it, so finding it
    // still set proves that none ran.
    EXPECT_TRUE(drivers::timer_state().minute_flag) << "the status refresh does not run during chat";
    EXPECT_EQ(drivers::SERIAL_BYTES_WAITING(), 0);
    EXPECT_EQ(text_at(2, 1, 18), "Sysop chat ended. ");
}

TEST_F(SysopConsole, ChatShowsBothSidesOnTheLocalScreen)
{
    // The pause after the last words passes on the door's clock.
    ClockMovedByWaits clock(Descriptors::looked_at);
    // A BEL typed by the sysop is echoed like any character; its ring is the moment to look
    // at the local screen before the chat's closing clear.
    std::string first_line;
    std::string second_line;
    drivers::local_screen().on_bell = [&] {
        first_line = line_text(1);
        second_line = line_text(2);
    };
    // The turns give o, y, k, o and then the BEL, hence "oyko" on the second line at the moment of
    // the ring. By the time `press_and_type` returns, the screen has been cleared and these texts
    // would be gone.
    receive_from_caller("ok");
    press_and_type(F10, { 'y', 'o', 7, 27 });
    EXPECT_EQ(first_line, padded(std::string(CHAT_START), 80));
    EXPECT_EQ(second_line.substr(0, 5), "oyko ");
    EXPECT_NE(sent_to_caller().find("oyko\a"), std::string::npos);
}

TEST_F(SysopConsole, SysopKeysActDuringChatAndF10Nests)
{
    // The pause after the last words passes on the door's clock.
    ClockMovedByWaits clock(Descriptors::looked_at);
    // The chat polls the keyboard through the same handler, so the second F10 opens a chat inside
    // the first. The inner one takes 'x' and the first Escape; the outer one then goes on with 'y'
    // until the second Escape. Each has its own start and end text.
    press_and_type(F10, { F10, 'x', 27, 'y', 27 });
    const std::string start = "\f" + std::string(CHAT_START) + "\r\n";
    const std::string end = "\f" + std::string(CHAT_END);
    EXPECT_EQ(sent_to_caller(), start + start + "x" + end + "y" + end);
}

TEST_F(SysopConsole, ExitKeyDuringChatEndsChatAndSession)
{
    // There is no Escape among these keys: the ended session is what stops the chat, before it can
    // read the 'z'.
    press_and_type(F10, { 'q', F8, 'z' });
    EXPECT_TRUE(door_info.session_ended);
    EXPECT_EQ(door_info.exit_reason, door::EXIT_SYSOP);
    // An ended session sends no clear screen.
    EXPECT_EQ(sent_to_caller(), "\f" + std::string(CHAT_START) + "\r\nq" + std::string(CHAT_END));
    EXPECT_TRUE(drivers::local_key_waiting()) << "the key after F8 is left for the game";
}

TEST_F(SysopConsole, AChatWhoseSysopHasGoneEndsAsEscapeWould)
{
    ClockMovedByWaits clock(Descriptors::looked_at);
    // F10 came from a monitor that has left the session since.
    drivers::queue_local_key(F10);
    drivers::queue_local_key('z');
    // One byte from the caller waits as well. It is still echoed before the chat notices that the
    // sysop has gone, while the 'z' is not read by the chat at all.
    receive_from_caller("q");
    door_info.sysop_side_gone = true;
    EXPECT_EQ(drivers::POLL_LOCAL_KEYBOARD(), 0);
    EXPECT_EQ(sent_to_caller(), "\f" + std::string(CHAT_START) + "\r\nq\f" + std::string(CHAT_END));
    EXPECT_TRUE(door::take_caller_screen_lost()) << "the game draws its screen again";
    EXPECT_EQ(door::READ_LOCAL_KEY(), 'z') << "the key after F10 is left for the game";
}

// The chat's and the shell's last words are on the caller's screen for a while before the game
// draws its own again, and what either side types meanwhile waits for the game.
TEST_F(SysopConsole, TheLastWordsOfChatAndShellStayOnTheCallersScreenBeforeTheRepaint)
{
    struct EndingCase {
        const char* what;
        std::uint16_t key;
        std::initializer_list<std::uint16_t> typed_after;
        std::string_view last_words;
    };
    const EndingCase cases[] = {
        { "chat", F10, { 'h', 27, 'n' }, "Sysop chat ended." },
        // No local terminal: the shell cannot start, and its last words come at once.
        { "shell", F5, { 'n' }, "Sysop has returned. Thanks for waiting." },
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes what the previous round left, so that the new terminal is fed this round's output
        // alone.
        sent_to_caller();
        test_support::CallerTerminal caller;
        ClockMovedByWaits clock(Descriptors::looked_at);
        std::int64_t paused_us = 0;
        bool words_shown_at_pause = false;
        // Runs before the clock moves for a wait, with the length of that wait. The caller's
        // terminal is brought up to date at each call, but spans under a second are taken for
        // ordinary short waits and not counted. The longer ones add up to the pause, expected to
        // be three seconds, and during them the caller types 'p'.
        clock.before_clock_moves = [&](std::int64_t span_us) {
            caller.feed(test_support::written_to_caller());
            if (span_us < 1'000'000)
                return;
            paused_us += span_us;
            words_shown_at_pause = caller.contains(c.last_words);
            test_support::type_for_next_pass(*test_support::caller_line(), "p");
        };
        press_and_type(c.key, c.typed_after);
        EXPECT_TRUE(words_shown_at_pause) << caller.row_text(1) << "\n" << caller.row_text(2);
        EXPECT_EQ(paused_us, 3'000'000);
        EXPECT_TRUE(door::take_caller_screen_lost());
        // Clears the sent output before the keys are read. Both reads must find what was typed
        // during the pause: 'p' from the line and 'n' from the local queue, neither swallowed by
        // the chat or the shell.
        sent_to_caller();
        EXPECT_EQ(door::READ_REMOTE_KEY(), 'p') << "the caller's key typed during the pause";
        EXPECT_EQ(door::READ_LOCAL_KEY(), 'n') << "the sysop's key typed during the pause";
    }
}

// ---- The command shell ----

// COMSPEC and SHELL as a test sets them, put back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value)
        : name_(name)
    {
        // The old value is copied into a string before the variable is changed, because the
        // pointer from `getenv` may not outlive the `setenv` or `unsetenv` that follows.
        if (const char* old = std::getenv(name))
            saved_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Kept as a pointer and not copied, so the name must outlive the object; the callers pass
    // string literals.
    const char* name_;
    // Empty means that the variable was not set at all, which the destructor restores with
    // `unsetenv`. A variable that was set to an empty text is kept apart from that.
    std::optional<std::string> saved_;
};

// A local terminal whose screen goes nowhere.
class AttachedNullTerminal {
public:
    AttachedNullTerminal()
        : output_fd_(open("/dev/null", O_WRONLY | O_CLOEXEC))
    {
        drivers::set_local_terminal(-1, output_fd_);
        drivers::attach_local_console();
    }
    ~AttachedNullTerminal()
    {
        // The reverse of the constructor: the console lets go of the terminal and the descriptors
        // are withdrawn before the file is closed, so the driver is not left with a closed
        // descriptor.
        drivers::detach_local_console();
        drivers::set_local_terminal(-1, -1);
        close(output_fd_);
    }

private:
    int output_fd_;
};

// Does nothing when called. Its address is what counts: the shell test installs it and later
// checks that the same handler is in place.
void flag_interrupt(int) { }

struct ShellCase {
    const char* name;
    bool comspec_set;
    bool shell_set;
    bool shell_exists;
    bool terminal_attached;
    const char* marker_expected; // which script ran, if any
};

TEST_F(SysopConsole, ShellRunsComspecElseShellOnTheLocalTerminalAndWaits)
{
    // The pause after the last words passes on the door's clock.
    ClockMovedByWaits clock(Descriptors::looked_at);
    // The first two rows settle which variable wins, the next two have nothing that can be run,
    // and the last has programs but no terminal to run them on. `shell_exists` matters just where
    // SHELL is set and COMSPEC is not.
    const ShellCase cases[] = {
        { "COMSPEC wins over SHELL", true, true, true, true, "comspec" },
        { "SHELL without COMSPEC", false, true, true, true, "shell" },
        { "a missing program", false, true, false, true, nullptr },
        { "neither variable", false, false, false, true, nullptr },
        { "no local terminal", true, true, true, false, nullptr },
    };
    test_support::ScratchDirectory directory;
    for (const char* name : { "comspec", "shell" }) {
        // Each script leaves a file named after itself holding the number of its arguments. The
        // file's presence tells which program ran, and "0" with a line end tells that it was
        // started bare. The mode 0700 is needed for the script to be started as a program.
        const std::string script
            = "#!/bin/sh\necho \"$#\" > '" + directory.file_path(std::string(name) + ".ran") + "'\n";
        ASSERT_TRUE(directory.write_file(name, script));
        chmod(directory.file_path(name).c_str(), 0700);
    }
    struct sigaction interrupt_action { };
    interrupt_action.sa_handler = flag_interrupt;
    struct sigaction previous_interrupt { };
    // The former action is kept and put back at the end, so that the handler does not outlast this
    // test.
    sigaction(SIGINT, &interrupt_action, &previous_interrupt);

    for (const auto& c : cases) {
        // The markers of the previous round must go first, or a program that did not run this time
        // would seem to have run.
        directory.remove("comspec.ran");
        directory.remove("shell.ran");
        ScopedVariable comspec(
            "COMSPEC", c.comspec_set ? std::optional(directory.file_path("comspec")) : std::nullopt);
        ScopedVariable shell("SHELL",
            c.shell_set ? std::optional(c.shell_exists ? directory.file_path("shell") : "/nonexistent/shell")
                        : std::nullopt);
        // Optional so that a row can go without a terminal. It is declared inside the loop, as the
        // two variables are, so each round undoes its own set-up before the next begins.
        std::optional<AttachedNullTerminal> terminal;
        if (c.terminal_attached)
            terminal.emplace();
        // Both are set to something other than the usual values, so that the checks below can tell
        // the two rules apart: the attribute is put back as it was, while the view goes to the
        // caller view and not back to the key help.
        drivers::local_screen().SET_LOCAL_ATTRIBUTE(0x1E);
        door::status_view = door::SV_KEY_HELP;

        // Returns once the program has ended, so the marker files can be read straight away.
        EXPECT_EQ(press(F5), 0) << c.name;

        for (const char* name : { "comspec", "shell" }) {
            const bool expected = c.marker_expected != nullptr && std::string_view(c.marker_expected) == name;
            const auto ran = directory.read_file(std::string(name) + ".ran");
            EXPECT_EQ(ran.has_value(), expected) << c.name << ": " << name;
            // A failed EXPECT does not stop the test, so `ran` is tested again here before it is
            // dereferenced.
            if (expected && ran) {
                EXPECT_EQ(*ran, "0\n") << "the interpreter gets no arguments";
            }
        }
        // The same words are expected in all five rows, including those where no program could be
        // started: the caller is told of the return in either case.
        EXPECT_EQ(sent_to_caller(),
            "\r\nSysop has exited to DOS, please standby ...\r\n"
            "\r\nSysop has returned. Thanks for waiting. \r\n")
            << c.name;
        EXPECT_EQ(drivers::local_terminal_attached(), c.terminal_attached) << "the terminal is taken back";
        EXPECT_FALSE(drivers::timer_state().timer_suspended);
        EXPECT_EQ(drivers::local_screen().local_attribute(), 0x1E);
        EXPECT_EQ(door::status_view, door::SV_CALLER);
        EXPECT_EQ(text_at(24, 1, 18), "1 (2400) JOHN DOE ") << "the status line is drawn again";
        struct sigaction current { };
        // With a null new action `sigaction` just reports the one in force, so the check itself
        // changes nothing.
        sigaction(SIGINT, nullptr, &current);
        EXPECT_EQ(current.sa_handler, &flag_interrupt) << "the door's Ctrl-Break handling is back";
    }
    sigaction(SIGINT, &previous_interrupt, nullptr);
}

} // namespace
