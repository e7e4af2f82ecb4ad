// Door open and close in this process: the open's result codes and its local-or-remote choice
// (each in a child process, so a local door cannot take over the test's own terminal), the
// steps of a remote open over a socket pair, and the close: the write-back, the flush of
// held output, the closing message of every exit reason, a lost carrier and the hang-up.
#include "door/door_info.h"
#include "door/door_open_close.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "pcboard_sys_image.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/signals.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_process.h"
#include "support/door_state.h"
#include "support/fake_line_device.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using door::door_info;
using pcboard_sys_image::NewerLayout;
using pcboard_sys_image::OlderLayout;
using pcboard_sys_image::word_at;
using test_support::ScratchDirectory;

// The expected times and grants are worked from this moment: a logon at 21:35 lies ten minutes
// back, and an open time moved to 21:25:30 lies exactly twenty minutes back. Changing it means
// recalculating those numbers.
constexpr const char* OPENING_MOMENT = "2026-12-22T21:45:30";

// A DOOR.SYS of 52 lines for a remote caller on COM1 at 2400 with 45 minutes.
std::string door_sys(const std::string& com_line = "COM1:", const std::string& speed = "2400")
{
    // Indices count from zero, so lines[18] with its 45 is the nineteenth line of the file. Lines
    // that are not set below stay "0".
    std::vector<std::string> lines(52, "0");
    lines[0] = com_line;
    lines[1] = speed;
    lines[5] = "Y";
    lines[6] = lines[7] = lines[8] = "N";
    lines[9] = "Test Caller";
    lines[10] = "Loopback City";
    lines[18] = "45";
    lines[19] = "GR";
    lines[37] = lines[38] = lines[39] = "N";
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// What MAIN sets before the door is opened.
void apply_door_services_settings()
{
    // Both values must be set again after a reset_door_state, which is why the tests that loop
    // over cases call this function in every round before they open the door.
    door_info.hang_up_on_carrier_loss = true;
    // Colour 10 is what the close tests expect to see sent as ESC[1;32m, bright green.
    door_info.closing_colour = 10;
}

// The local screen's 25 rows as text, one line each.
std::string local_screen_text()
{
    // With 80 columns and the newline each row takes 81 characters, so row r starts at r * 81; the
    // status line check cuts the text at 23 * 81 on that basis.
    std::string text;
    const platform::Frame& frame = drivers::local_screen().frame();
    for (int row = 0; row < platform::SCREEN_ROWS; ++row) {
        for (int column = 0; column < platform::SCREEN_COLUMNS; ++column)
            text += static_cast<char>(frame.at(row, column).character);
        text += '\n';
    }
    return text;
}

// Has the same shape as the text of the real screen, rows and newlines included, so the two can be
// compared whole or from the same offset.
std::string blank_screen_text()
{
    std::string text;
    for (int row = 0; row < platform::SCREEN_ROWS; ++row)
        text += std::string(platform::SCREEN_COLUMNS, ' ') + "\n";
    return text;
}

// ---- The result of an open, taken in a child process ----

struct OpenOutcome {
    // Stays -1 when the child could not be started or did not exit normally. No case expects -1,
    // so such a failure cannot pass as a result of OPEN_DOOR.
    int result = -1;
    bool local_mode = false;
    // Lets EXPECT_EQ compare the code and the mode together: a right code with the wrong mode
    // still fails.
    bool operator==(const OpenOutcome&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages, in
// place of a dump of the struct's bytes.
void PrintTo(const OpenOutcome& outcome, std::ostream* out)
{
    *out << "result " << outcome.result << (outcome.local_mode ? ", local" : ", remote");
}

// OPEN_DOOR from the state of program start, in a child whose standard input and output are
// /dev/null (the line of a remote door, the terminal of a local one).
OpenOutcome open_in_child(
    const std::string& path, const char* first_option, const char* second_option, bool preloaded = false)
{
    // The child works on its own copy of the global door and driver state, so nothing a case opens
    // or sets carries over to the next case or to the parent.
    pid_t child = fork();
    if (child == 0) {
        int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        test_support::reset_door_state(false);
        // Starts as remote, so a true flag in the outcome was set by OPEN_DOOR and was not left
        // over from the setup.
        door_info.local_mode = false;
        apply_door_services_settings();
        if (preloaded) {
            // Stands in for a game that has read its own drop file: the speed and the caller's
            // name are already filled in, and the path is not to be read.
            door_info.preloaded = true;
            door_info.connect_speed = "2400";
            door_info.caller_name = "PRELOADED CALLER";
        }
        platform::clock().configure("1", OPENING_MOMENT);
        int result = door::OPEN_DOOR(path, first_option, second_option);
        // Packs both answers into the exit status, which has eight bits: code 7 with local mode
        // becomes 15, code 9 remote becomes 18. _exit skips the exit handlers and the flush of
        // stdio buffers copied from the parent, so the test's own output is not written twice.
        _exit(result * 2 + (door_info.local_mode ? 1 : 0));
    }
    int status = 0;
    // The order matters: waitpid runs only when fork gave a child, and WIFEXITED reads a status
    // that waitpid has filled. A child killed by a signal ends here too and yields the default
    // outcome.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {};
    // Undoes the packing: 15 gives 15 / 2 = 7 and an odd status, so local.
    return { WEXITSTATUS(status) / 2, (WEXITSTATUS(status) & 1) != 0 };
}

// One row of the table below: the drop file to write, the two options passed to OPEN_DOOR, and the
// code and mode that must come back.
struct OpenCase {
    const char* what;
    const char* file_name; // null: no file is written
    std::string bytes;
    const char* first_option;
    const char* second_option;
    OpenOutcome outcome;
};

// The local rows are given options that a remote caller is refused for with 7 or 8. Their result
// of 0 therefore shows that the option was not looked at, not merely that it was accepted.
TEST(DoorOpenResult, EachFailureReturnsItsCodeAndLocalSpeedsSkipThePortOption)
{
    NewerLayout blank_caller;
    blank_caller.first_name = "";
    std::string no_caller = NewerLayout {}.bytes();
    // Overwrites the 20 bytes from offset 9 with spaces and keeps the length, so the image differs
    // from a good one in nothing but the blank name.
    no_caller.replace(9, 20, std::string(20, ' '));
    NewerLayout local;
    local.connect_speed = "Local";
    // A capital L anywhere in the speed makes the caller local, so "12L" counts. The lower-case
    // "local" below does not, and its malformed option is then refused with 7.
    NewerLayout capital_l_inside;
    capital_l_inside.connect_speed = "12L";
    NewerLayout lower_case_local;
    lower_case_local.connect_speed = "local";
    // Padding a 129-byte image with 65536 - 129 spaces gives 65,536 bytes, the smallest size over
    // the limit of 65,535.
    std::string oversized = NewerLayout {}.bytes() + std::string(65536 - 129, ' ');
    OlderLayout older_local;
    older_local.connect_speed = "Loca";

    // A refused port option comes back with local mode set although the caller is remote, so the
    // mode alone does not tell a local caller from a failed open; the code has to be read with it.
    // The other failures, 1, 2, 3 and 9, leave the mode as remote.
    const OpenCase cases[] = {
        { "missing DOOR.SYS", nullptr, "", nullptr, nullptr, { 1, false } },
        { "empty DOOR.SYS", "DOOR.SYS", "", nullptr, nullptr, { 2, false } },
        { "PCBOARD.SYS with a blank caller", "PCBOARD.SYS", no_caller, nullptr, nullptr, { 2, false } },
        { "PCBOARD.SYS with a blank first name", "PCBOARD.SYS", blank_caller.bytes(), nullptr, nullptr,
            { 2, false } },
        { "an unknown kind", "CHAIN.TXT", "anything\r\n", nullptr, nullptr, { 3, false } },
        { "PCBOARD.SYS over 65,535 bytes", "PCBOARD.SYS", oversized, nullptr, nullptr, { 9, false } },
        { "remote, no option", "PCBOARD.SYS", NewerLayout {}.bytes(), nullptr, nullptr, { 0, false } },
        { "remote, an option that is no port option", "PCBOARD.SYS", NewerLayout {}.bytes(), "FAST", nullptr,
            { 0, false } },
        { "remote, a good UART option", "PCBOARD.SYS", NewerLayout {}.bytes(), "PORT:3F8:4", nullptr,
            { 0, false } },
        { "remote, a malformed option", "PCBOARD.SYS", NewerLayout {}.bytes(), "PORT:3F8", nullptr,
            { 7, true } },
        { "remote, a malformed second option", "PCBOARD.SYS", NewerLayout {}.bytes(), nullptr, "PORT:2E8:9",
            { 7, true } },
        { "remote, the second option checked first", "PCBOARD.SYS", NewerLayout {}.bytes(), "PORT:3F8:4",
            "PORT:F:1", { 8, true } },
        { "remote, a FOSSIL asked for", "PCBOARD.SYS", NewerLayout {}.bytes(), "PORT:F:1", nullptr,
            { 8, true } },
        { "remote DOOR.SYS, a malformed option", "DOOR.SYS", door_sys(), "PORT:3F8", nullptr, { 7, true } },
        { "Local, a malformed option", "PCBOARD.SYS", local.bytes(), "PORT:3F8", nullptr, { 0, true } },
        { "Local, a FOSSIL asked for", "PCBOARD.SYS", local.bytes(), "PORT:F:1", "PORT:F:1", { 0, true } },
        { "a capital L inside the speed", "PCBOARD.SYS", capital_l_inside.bytes(), "PORT:3F8", nullptr,
            { 0, true } },
        { "a small l is no local caller", "PCBOARD.SYS", lower_case_local.bytes(), "PORT:3F8", nullptr,
            { 7, true } },
        { "older layout at the console", "PCBOARD.SYS", older_local.bytes(), "PORT:3F8", nullptr,
            { 0, true } },
        { "DOOR.SYS on COM0", "DOOR.SYS", door_sys("COM0:"), "PORT:F:1", nullptr, { 0, true } },
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for every case keeps a drop file of an earlier case from being found,
        // above all by the case that expects none.
        ScratchDirectory directory;
        // The missing-file case still needs a path whose name is a known kind; with an unknown
        // name the open would answer 3, not 1.
        std::string name = c.file_name != nullptr ? c.file_name : "DOOR.SYS";
        if (c.file_name != nullptr) {
            ASSERT_TRUE(directory.write_file(name, c.bytes));
        }
        EXPECT_EQ(open_in_child(directory.file_path(name), c.first_option, c.second_option), c.outcome);
    }
}

// The path lies in a directory that was never made, so an attempt to read it would give 1. The
// results 0 and 7 show that the file is skipped while the port option is still checked.
TEST(DoorOpenResult, PreloadedReadsNoFileButStillChecksThePortOption)
{
    ScratchDirectory directory;
    std::string nowhere = directory.file_path("NOWHERE/DOOR.SYS");
    EXPECT_EQ(open_in_child(nowhere, nullptr, nullptr, true), (OpenOutcome { 0, false }));
    EXPECT_EQ(open_in_child(nowhere, "PORT:3F8", nullptr, true), (OpenOutcome { 7, true }));
}

// ---- A remote door over a socket pair, opened and closed in this process ----

class DoorOverSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_afresh();
        ASSERT_EQ(platform::clock().configure("1", OPENING_MOMENT), "");
        new_line();
    }

    // The door's state as at program start, a remote caller's. The door's waits (its pauses,
    // the drain) move a stopped clock by their own spans once the line has been looked at: none
    // of them waits on the machine's speed, and the clock shows the opening moment until one
    // has passed.
    void start_afresh()
    {
        clock.reset();
        test_support::reset_door_state(false);
        clock.emplace(test_support::Descriptors::looked_at);
        door_info.local_mode = false;
        apply_door_services_settings();
    }

    // A fresh socket pair as the caller's line: a hang-up shuts the door's end down for good.
    void new_line()
    {
        for (int& socket : sockets) {
            if (socket >= 0)
                close(socket);
            socket = -1;
        }
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        fcntl(sockets[1], F_SETFL, fcntl(sockets[1], F_GETFL) | O_NONBLOCK);
        drivers::set_line_descriptors(sockets[0], sockets[0]);
        line_hung_up = false;
    }
    void TearDown() override
    {
        if (drivers::serial_state().line_open || drivers::serial_state().handlers_installed)
            drivers::CLOSE_LINE();
        if (door_info.drop_file >= 0)
            close(door_info.drop_file);
        door_info.drop_file = -1;
        drivers::set_line_descriptors(STDIN_FILENO, STDOUT_FILENO);
        // What the open registered with the drivers would otherwise act in later tests: a
        // driver's wait would poll keys, and with them the time check of a record that has
        // no session.
        drivers::serial_hooks() = drivers::SerialHooks {};
        drivers::set_sysop_key_handler({});
        drivers::local_screen() = drivers::LocalScreen {};
        platform::remove_signal_handlers();
        clock.reset();
        platform::clock().configure(nullptr, nullptr);
        close(sockets[0]);
        close(sockets[1]);
    }

    // Returns -1 when the drop file cannot be written, which no caller can mistake for the 0 it
    // asserts. No port option is passed.
    int open_door(const std::string& name, const std::string& bytes)
    {
        if (!directory.write_file(name, bytes))
            return -1;
        return door::OPEN_DOOR(directory.file_path(name), nullptr, nullptr);
    }

    // What the caller has been sent so far: a pass that does not wait writes what still waits in
    // the transmit queue, and everything that reached the socket is read.
    std::string received()
    {
        // Each call takes the bytes away. Tests call it once after the open to drop the opening
        // newline, and what the next call returns was sent by the close alone.
        std::string bytes = test_support::sent_to_caller();
        char buffer[4096];
        for (;;) {
            ssize_t got = read(sockets[1], buffer, sizeof buffer);
            // A read of 0 is end of file: the door's end has been shut down. A negative result,
            // usually because nothing is waiting, ends the loop without setting the flag. The flag
            // is thus current only after a call of received().
            if (got == 0)
                line_hung_up = true;
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    std::string file(const std::string& name) const
    {
        // The text differs from every drop file written here, so a file that has vanished shows up
        // as a plain mismatch.
        return directory.read_file(name).value_or("(missing)");
    }

    std::optional<test_support::ClockMovedByWaits> clock;
    ScratchDirectory directory;
    int sockets[2] = { -1, -1 };
    // The caller's end has seen the door hang the connection up (end of file).
    bool line_hung_up = false;
};

using DoorOpenSteps = DoorOverSocket;

// The same caller without the event is granted 60 minutes, as the next test shows; here the grant
// drops to 15 and the warning follows the opening newline.
TEST_F(DoorOpenSteps, FixTheStartCutTheTimeBeforeTheEventAndWarnTheCaller)
{
    NewerLayout caller;
    caller.event_active = true;
    ASSERT_EQ(open_door("PCBOARD.SYS", caller.bytes()), 0);
    EXPECT_FALSE(door_info.local_mode);
    EXPECT_TRUE(drivers::serial_state().line_open);
    EXPECT_TRUE(drivers::serial_state().handlers_installed);
    EXPECT_EQ(door_info.open_date.view(), "12/22/26");
    // The clock keeps running after it is set, so the seconds are left out of the comparison.
    EXPECT_EQ(door_info.open_time.view().substr(0, 5), "21:45");
    EXPECT_EQ(door_info.clock_text.view().substr(0, 5), "21:45");
    EXPECT_EQ(door_info.minutes_granted, 15);
    EXPECT_EQ(received(), "\r\n\x1b[1;31mWarning, Time adjusted due to upcoming event!\r\n");
    std::string screen = local_screen_text();
    // Offset 23 * 81 = 1863 is the start of the 24th row, so just the last two rows are compared
    // with blank ones.
    EXPECT_NE(screen.substr(23 * 81), blank_screen_text().substr(23 * 81)) << "the status line is drawn";
    EXPECT_NE(screen.find("Warning, Time adjusted due to upcoming event!"), std::string::npos) << screen;
}

TEST_F(DoorOpenSteps, WithoutACutTheCallerGetsOnlyTheNewline)
{
    ASSERT_EQ(open_door("PCBOARD.SYS", NewerLayout {}.bytes()), 0);
    EXPECT_EQ(door_info.minutes_granted, 60);
    EXPECT_EQ(received(), "\r\n");
}

// 3600 seconds are 60 minutes, and from 21:35 to 21:45 ten have gone, which leaves 50. The time
// allowed itself stays 60.
TEST_F(DoorOpenSteps, TheOlderLayoutIsGrantedItsTimeAllowedLessTheMinutesSinceLogon)
{
    OlderLayout caller; // 3600 seconds allowed, logon at 21:35
    ASSERT_EQ(open_door("PCBOARD.SYS", caller.bytes()), 0);
    EXPECT_TRUE(door_info.pcboard_older_layout);
    EXPECT_EQ(door_info.time_allowed, 60);
    EXPECT_EQ(door_info.minutes_granted, 50);
    EXPECT_EQ(received(), "\r\n");
}

TEST_F(DoorOpenSteps, PreloadedKeepsWhatTheGameReadAndStampsTheLogonTime)
{
    // The values set here differ from what a fresh open would be likely to give, so a field that
    // the open overwrote would be noticed.
    door_info.preloaded = true;
    door_info.caller_name = "PRELOADED CALLER";
    door_info.connect_speed = "2400";
    door_info.com_port = 3;
    door_info.minutes_granted = 45;
    // Set to false so that the check for true below proves the open switched the display on.
    door_info.screen_display = false;
    ASSERT_EQ(door::OPEN_DOOR(directory.file_path("NOWHERE/DOOR.SYS"), nullptr, nullptr), 0);
    EXPECT_EQ(door_info.drop_kind, door::DK_PRELOADED);
    EXPECT_TRUE(door_info.screen_display);
    EXPECT_EQ(door_info.logon_time.view(), "21:45");
    EXPECT_EQ(door_info.caller_name.view(), "PRELOADED CALLER");
    EXPECT_EQ(door_info.com_port, 3);
    EXPECT_EQ(door_info.minutes_granted, 45);
    // With no drop file read there is none to update at the close.
    EXPECT_FALSE(door_info.write_back);
    EXPECT_FALSE(door_info.local_mode);
    EXPECT_EQ(received(), "\r\n");
}

using DoorCloseMessage = DoorOverSocket;

TEST_F(DoorCloseMessage, EachExitReasonShowsItsMessageInTheClosingColour)
{
    const std::string_view messages[] = {
        "Returning to system, Please wait...      \r\n",
        "\r\n\aCARRIER LOST!!",
        "\r\n\aAutomatic disconnect, Keyboard Timeout!",
        "\r\n\aSysop has requested your return to the board...",
        "\r\n\a Returning to system, time Expired!",
    };
    for (bool colour : { true, false }) {
        for (std::uint8_t reason = door::EXIT_NORMAL; reason <= door::EXIT_TIME_EXPIRED; ++reason) {
            SCOPED_TRACE(std::to_string(reason) + (colour ? ", colour" : ", plain"));
            start_afresh();
            NewerLayout caller;
            caller.graphics = colour ? 'Y' : 'N';
            ASSERT_EQ(open_door("PCBOARD.SYS", caller.bytes()), 0);
            received();
            door_info.exit_reason = reason;
            door::CLOSE_DOOR();
            EXPECT_EQ(received(),
                std::string("\r\n") + (colour ? "\x1b[1;32m" : "") + std::string(messages[reason]));
            EXPECT_EQ(door_info.exit_reason, reason);
            EXPECT_FALSE(drivers::serial_state().line_open);
            EXPECT_FALSE(drivers::serial_state().handlers_installed);
            std::string shown(messages[reason]);
            shown = shown.substr(shown.find_first_not_of("\r\n\a"));
            shown = shown.substr(0, shown.find_last_not_of("\r\n ") + 1);
            EXPECT_NE(local_screen_text().find(shown), std::string::npos) << "the screen shows it too";
        }
    }
}

TEST_F(DoorCloseMessage, HeldOutputIsDiscardedAndAnXoffForgottenBeforeTheMessage)
{
    ASSERT_EQ(open_door("PCBOARD.SYS", NewerLayout {}.bytes()), 0);
    received();
    // Queued before the hold is set and not read by received() in between, so it is still waiting
    // when the close begins. It must be missing from what the caller gets.
    door::SEND_TEXT("output the modem would not take");
    drivers::serial_state().output_held = true;
    // An XOFF still in force would keep the closing message back as well; its arrival shows that
    // the close cleared both holds.
    drivers::serial_state().xoff_held = true;
    door::CLOSE_DOOR();
    EXPECT_EQ(received(), "\r\n\x1b[1;32mReturning to system, Please wait...      \r\n");
}

// Counts what the event loop sees of session_ended while a test asks it to.
std::vector<bool>* session_ended_seen = nullptr;

TEST_F(DoorCloseMessage, TheLineDrainsWithTheSessionHeldOpenAndTheFlagComesBack)
{
    // The event loop is fresh for every test, so the hook is added once.
    platform::event_loop().add_before_wait([] {
        if (session_ended_seen != nullptr)
            session_ended_seen->push_back(door_info.session_ended);
    });
    for (bool ended : { true, false }) {
        SCOPED_TRACE(ended ? "the session had ended" : "the caller quit");
        start_afresh();
        ASSERT_EQ(open_door("PCBOARD.SYS", NewerLayout {}.bytes()), 0);
        received();
        door_info.session_ended = ended;
        door_info.exit_reason = ended ? door::EXIT_SYSOP : door::EXIT_NORMAL;
        std::vector<bool> seen;
        session_ended_seen = &seen;
        door::CLOSE_DOOR();
        session_ended_seen = nullptr;
        EXPECT_EQ(door_info.session_ended, ended);
        EXPECT_EQ(seen, std::vector<bool>(seen.size(), false)) << "the driver waited for its output to drain";
        EXPECT_FALSE(seen.empty());
        std::string message(door::closing_message(door_info.exit_reason));
        EXPECT_EQ(received(), "\r\n\x1b[1;32m" + message);
    }
}

// A serial port that shifts the closing message out for a while after taking it, and a caller
// one idle second short of the warning bell or of the time-out: the ticks of the drain count no
// idle minute, so nothing follows the message, and the drain waits for the port to finish.
TEST_F(DoorCloseMessage, NoBellOrTimeOutFollowsTheClosingMessageWhileTheLineDrains)
{
    for (const std::uint8_t idle_minutes_before : { std::uint8_t { 1 }, std::uint8_t { 5 } }) {
        SCOPED_TRACE(idle_minutes_before == 1 ? "short of the warning" : "short of the time-out");
        start_afresh();
        new_line();
        ASSERT_EQ(open_door("PCBOARD.SYS", NewerLayout {}.bytes()), 0);
        received();
        auto line = std::make_shared<test_support::FakeLine>();
        test_support::open_fake_line(line);
        test_support::ClockMovedByWaits clock;
        const std::int64_t shifted_out_at_us = platform::clock().monotonic_us() + 200'000;
        line->not_yet_sent = [&] { return platform::clock().monotonic_us() < shifted_out_at_us ? 16U : 0U; };
        drivers::SET_KEYBOARD_TIMEOUT(
            drivers::INACTIVITY_WARNING_MINUTES, drivers::INACTIVITY_TIMEOUT_MINUTES);
        auto& timer = drivers::timer_state();
        timer.idle_minutes = idle_minutes_before;
        timer.idle_seconds = drivers::SECONDS_PER_COUNTED_MINUTE - 1;
        timer.tick_count = drivers::TICKS_PER_COUNTED_SECOND - 1;
        door_info.exit_reason = door::EXIT_TIME_EXPIRED;
        door::CLOSE_DOOR();
        EXPECT_EQ(
            line->written, "\r\n\x1b[1;32m" + std::string(door::closing_message(door::EXIT_TIME_EXPIRED)));
        EXPECT_GE(platform::clock().monotonic_us(), shifted_out_at_us) << "the drain waited for the port";
        EXPECT_FALSE(drivers::serial_state().output_held);
        EXPECT_FALSE(timer.keyboard_timed_out);
    }
}

// Two settings before the close, output_held and the hang-up option, decide the outcome; the
// fields ending in _after, the screen text and hung_up are what the close must leave.
struct CarrierLostCase {
    const char* what;
    bool output_held;
    bool hang_up_on_carrier_loss;
    bool screen_display;
    std::uint8_t reason_after;
    bool screen_display_after;
    const char* on_the_screen; // null: nothing shown
    bool hung_up;
};

TEST_F(DoorCloseMessage, ALostCarrierShowsTheMessageLocallyAndHangsUp)
{
    const CarrierLostCase cases[] = {
        { "hung up", false, true, false, door::EXIT_CARRIER_LOST, true, "CARRIER LOST!!", true },
        { "not hung up when the option is off", false, false, false, door::EXIT_CARRIER_LOST, true,
            "CARRIER LOST!!", false },
        { "output held: the reason stands, no hang-up", true, true, true, door::EXIT_SYSOP, true,
            "Sysop has requested your return to the board...", false },
        { "output held, no local display", true, true, false, door::EXIT_SYSOP, false, nullptr, false },
    };
    for (const CarrierLostCase& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        door_info.hang_up_on_carrier_loss = c.hang_up_on_carrier_loss;
        new_line();
        ASSERT_EQ(open_door("PCBOARD.SYS", NewerLayout {}.bytes()), 0);
        received();
        drivers::local_screen() = drivers::LocalScreen {};
        // The line's peer is still there, so whatever close sends can be seen; the flags are
        // those a carrier loss leaves.
        door_info.screen_display = c.screen_display;
        door_info.carrier_lost = true;
        door_info.session_ended = true;
        door_info.exit_reason = door::EXIT_SYSOP;
        drivers::serial_state().output_held = c.output_held;
        door::CLOSE_DOOR();
        EXPECT_EQ(door_info.exit_reason, c.reason_after);
        EXPECT_EQ(door_info.screen_display, c.screen_display_after);
        // A stream has no DTR: the hang-up lets go of the connection and takes no modem step.
        EXPECT_EQ(test_support::printable(received()), "") << "the caller is sent no message";
        EXPECT_EQ(line_hung_up, c.hung_up);
        std::string screen = local_screen_text();
        if (c.on_the_screen != nullptr)
            EXPECT_NE(screen.find(c.on_the_screen), std::string::npos) << screen;
        else
            EXPECT_EQ(screen, blank_screen_text());
        EXPECT_TRUE(door_info.session_ended);
    }
}

TEST_F(DoorCloseMessage, HangUpWithoutAnOpenLineDoesNothing)
{
    // Measures the time that waits take on the door's clock, so a skipped pause reads as exactly 0
    // and the test does not have to sit through a real one.
    test_support::ClockMovedByWaits clock;
    EXPECT_EQ(clock.us_taken([] { door::HANG_UP(); }), 0) << "no modem pause without a line";
    EXPECT_EQ(received(), "");
}

// The modem's hang-up (DTR low, 2 seconds, DTR high, 1 second, the modem command) has work
// only where there are modem lines; on a stream the door lets go of the connection at once.
TEST(HangUp, TheModemStepsAreTakenOnlyOnALineWithModemLines)
{
    for (bool modem_lines : { true, false }) {
        SCOPED_TRACE(modem_lines ? "a serial port" : "a stream");
        test_support::reset_door_state(true);
        // The modem's pauses move a stopped clock by their own spans.
        test_support::ClockMovedByWaits clock(test_support::Descriptors::looked_at);
        auto line = test_support::install_fake_line(modem_lines);
        door::HANG_UP();
        const std::vector<std::string>& control = line->control;
        if (modem_lines) {
            ASSERT_FALSE(control.empty());
            EXPECT_EQ(control.front(), "DTR off");
            EXPECT_NE(std::find(control.begin(), control.end(), "DTR on"), control.end());
            EXPECT_EQ(line->written, "ATH1\r");
            EXPECT_FALSE(line->hung_up);
        } else {
            EXPECT_TRUE(control.empty()) << control.front();
            EXPECT_EQ(line->written, "");
            EXPECT_TRUE(line->hung_up) << "the connection is let go";
        }
    }
    test_support::reset_door_state(false);
}

using DoorCloseWriteBack = DoorOverSocket;

TEST_F(DoorCloseWriteBack, OnlyPcboardSysIsRewrittenInPlaceWithItsLength)
{
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        // Offsets and the words close leaves there; every other byte stays as it was.
        std::vector<std::pair<std::size_t, std::int16_t>> words;
    };
    const Case cases[] = {
        { "newer layout", "PCBOARD.SYS", NewerLayout {}.bytes(), { { 109, 40 }, { 78, 17 } } },
        { "older layout", "PCBOARD.SYS", OlderLayout {}.bytes(), { { 109, 0x4242 }, { 119, 23 } } },
        { "DOOR.SYS", "DOOR.SYS", door_sys(), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        ASSERT_EQ(open_door(c.name, c.bytes), 0);
        struct stat before { };
        ASSERT_EQ(stat(directory.file_path(c.name).c_str(), &before), 0);
        // Twenty minutes of the session have passed.
        door_info.open_time = "21:25:30";
        door::CLOSE_DOOR();
        EXPECT_EQ(door_info.drop_file, -1);
        std::string expected = c.bytes;
        for (auto [offset, word] : c.words)
            pcboard_sys_image::put_word(expected, offset, word);
        const std::string written = file(c.name);
        EXPECT_EQ(written.size(), c.bytes.size());
        EXPECT_EQ(written, expected);
        for (auto [offset, word] : c.words)
            EXPECT_EQ(word_at(written, offset), word) << "at " << offset;
        struct stat after { };
        ASSERT_EQ(stat(directory.file_path(c.name).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one";
    }
}

} // namespace
