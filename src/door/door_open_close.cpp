// Door open and close.
#include "door/door_open_close.h"

#include "door/door32_sys.h"
#include "door/door_info.h"
#include "door/drop_files.h"
#include "door/key_input.h"
#include "door/sysop_console.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "drivers/line_choice.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/port_option.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"

#include "platform/clock.h"
#include "platform/descriptor_output.h"
#include "platform/event_loop.h"
#include "platform/file_descriptor.h"

#include <span>
#include <string>

namespace door {

namespace {

constexpr std::uint8_t ATTRIBUTE_LIGHT_GREY = 7;
// Where each PCBOARD.SYS layout keeps the credit minutes that go back unchanged at close.
constexpr std::size_t NEWER_LAYOUT_CREDIT_OFFSET = 78;
constexpr std::size_t OLDER_LAYOUT_CREDIT_OFFSET = 119;

void register_hooks()
{
    drivers::serial_hooks().on_byte_received = drivers::RESTART_INACTIVITY_COUNT;
    // The driver's waits poll the keyboard so that the sysop's keys act; the key is lost.
    drivers::serial_hooks().poll_keyboard = [] { KEY_MATCHES(0); };
    drivers::set_sysop_key_handler(SYSOP_KEY);
    // Clearing the whole local screen asks for the status line to be drawn again.
    drivers::local_screen().on_clear_local_screen = [] { drivers::timer_state().minute_flag = true; };
}

void store_word(std::size_t offset, std::int16_t value)
{
    if (door_info.drop_image.size() < offset + 2)
        return;
    auto word = static_cast<std::uint16_t>(value);
    door_info.drop_image[offset] = static_cast<std::uint8_t>(word & 0xFF);
    door_info.drop_image[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

void write_back_drop_file()
{
    store_word(door_info.pcboard_older_layout ? OLDER_LAYOUT_CREDIT_OFFSET : NEWER_LAYOUT_CREDIT_OFFSET,
        door_info.credit_minutes);
    if (door_info.drop_file >= 0) {
        std::size_t length = door_info.drop_image_length;
        if (length > door_info.drop_image.size())
            length = door_info.drop_image.size();
        // A failed write is not reported; the file is closed all the same.
        [[maybe_unused]] std::ptrdiff_t written = platform::write_once_at(
            door_info.drop_file, std::span<const std::uint8_t>(door_info.drop_image.data(), length), 0);
        platform::close_descriptor(door_info.drop_file);
        door_info.drop_file = -1;
    }
}

// The sysop's terminal in local mode is told, in one line before the session starts, when it
// is too small for the door's 80 x 25 screen (80 x 24 is a common default); the session goes
// on, showing the screen's top left. The line stands for two seconds before the screen is
// drawn over it.
void tell_a_small_terminal()
{
    constexpr std::int64_t NOTICE_US = 2'000'000;
    const drivers::TerminalSize size = drivers::terminal_size_of(platform::STANDARD_OUTPUT);
    if (size.rows >= 25 && size.columns >= 80)
        return;
    const std::string notice = "vpoker: this terminal is " + std::to_string(size.columns) + " x "
        + std::to_string(size.rows) + ", smaller than 80 x 25: the top left is shown.\r\n";
    platform::write_all(platform::STANDARD_OUTPUT, notice);
    platform::event_loop().service_until(platform::clock().monotonic_us() + NOTICE_US);
}

// The caller's line as DOOR32.SYS names it, taken only on evidence: a handle that is an open
// socket in this process is the caller's connection; anything else (-1, a closed descriptor,
// a serial handle, a pipe) leaves the caller on standard input and output. A BBS that writes
// comm type 0 with a live socket (a local logon as far as its file goes) still has a remote
// caller on it. The sysop's --stdio or --serial-device wins over the file.
void take_door32_line()
{
    auto line = door32_line();
    if (!line || drivers::line_choice.source != drivers::LineSource::automatic)
        return;
    if (!platform::is_open_socket(line->handle))
        return;
    drivers::set_line_descriptors(line->handle, line->handle);
    if (line->comm_type == DOOR32_COMM_LOCAL) {
        door_info.connect_speed = line->baud_text.view();
        door_info.dte_rate = line->baud_text.view();
    }
}

} // namespace

std::int16_t OPEN_DOOR(std::string drop_file_path, const char* first_option, const char* second_option)
{
    drivers::local_screen().SET_LOCAL_ATTRIBUTE(ATTRIBUTE_LIGHT_GREY);
    if (door_info.preloaded) {
        door_info.drop_kind = DK_PRELOADED;
        door_info.screen_display = true;
        door_info.logon_time = NOW_TEXT().substr(0, 5);
    } else {
        int result = READ_DROP_FILE(drop_file_path);
        if (result != 0)
            return static_cast<std::int16_t>(result);
        take_door32_line();
    }
    door_info.local_mode = door_info.connect_speed.view().find('L') != std::string_view::npos;
    if (!door_info.local_mode) {
        int option_result = drivers::CHECK_PORT_OPTION(first_option, second_option);
        if (option_result != 0)
            return static_cast<std::int16_t>(option_result);
    }
    door_info.open_date = TODAY_TEXT();
    // One reading for both, so that the time base and the clock the event cut reads cannot
    // fall on the two sides of a minute.
    const std::string now = NOW_TEXT();
    door_info.clock_text = now;
    door_info.open_time = now;
    if (door_info.local_mode) {
        tell_a_small_terminal();
        drivers::set_local_terminal(platform::STANDARD_INPUT, platform::STANDARD_OUTPUT);
    }
    register_hooks();
    drivers::OPEN_LINE(door_info.com_port);
    BLANK_STATUS_LINE();
    REFRESH_STATUS_LINE();
    APPLY_EVENT_CUT();
    SEND_NEWLINE();
    APPLY_OLDER_LAYOUT_GRANT();
    return 0;
}

void HANG_UP()
{
    if (!drivers::serial_state().line_open)
        return;
    // A pty, socket or pipe has no modem to hang up: dropping DTR lets go of the connection at
    // once, and waiting out a modem's pauses would only keep the node busy for the BBS.
    if (!drivers::line_has_modem_lines()) {
        drivers::LOWER_DTR();
        return;
    }
    drivers::LOWER_DTR();
    WAIT_SECONDS_WHATEVER_HAPPENS(2);
    drivers::RAISE_DTR();
    WAIT_SECONDS_WHATEVER_HAPPENS(1);
    drivers::SEND_MODEM_COMMAND("ATH1\r");
}

void CLOSE_DOOR()
{
    if (drop_kind_traits(door_info.drop_kind).carries_minutes_left && !door_info.pcboard_older_layout)
        store_word(PCBOARD_MINUTES_LEFT_OFFSET, MINUTES_LEFT());
    if (door_info.write_back)
        write_back_drop_file();
    // The closing message is the last the caller hears: while the line drains after it, the
    // caller's idle minutes would ring the warning bell after it, or time the caller out and
    // cut the drain short.
    drivers::STOP_INACTIVITY_COUNT();
    auto& serial = drivers::serial_state();
    if (serial.output_held)
        drivers::FLUSH_OUTPUT();
    if (!door_info.carrier_lost) {
        SEND_NEWLINE();
        if (door_info.colour != 0)
            SET_COLOUR(door_info.closing_colour);
        for (char character : closing_message(door_info.exit_reason))
            SEND_CHAR(static_cast<std::uint8_t>(character));
    } else {
        if (!serial.output_held) {
            door_info.exit_reason = EXIT_CARRIER_LOST;
            door_info.screen_display = true;
            if (door_info.hang_up_on_carrier_loss)
                HANG_UP();
        }
        SHOW_LOCAL_TEXT(closing_message(door_info.exit_reason));
    }
    bool was_ended = door_info.session_ended;
    door_info.session_ended = false;
    drivers::CLOSE_LINE();
    door_info.session_ended = was_ended;
}

} // namespace door
