// The sysop console: the status line in its views, the next-caller letter, and the sysop's keys
// with chat, the command shell and the local display switch.
#include "door/sysop_console.h"

#include "door/door_info.h"
#include "door/key_input.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "drivers/local_console.h"
#include "drivers/local_console_handoff.h"
#include "drivers/local_screen.h"
#include "drivers/monitor_publisher.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/control_characters.h"
#include "platform/event_loop.h"
#include "platform/foreground_program.h"
#include "platform/pc_keys.h"

#include <string>
#include <string_view>
#include <utility>

namespace door {

namespace {

constexpr std::uint8_t ATTRIBUTE_NODE = 0x0B; // light cyan on black
constexpr std::uint8_t ATTRIBUTE_STATUS = 0x70; // black on light grey
constexpr std::uint8_t ATTRIBUTE_BLINKING = 0xF0; // black on light grey, blinking

constexpr int FIRST_STATUS_LINE = 24;
constexpr int SECOND_STATUS_LINE = 25;
constexpr int LAST_COLUMN = 80;

// Caller view columns.
constexpr int CLOCK_COLUMN = 69;
constexpr int LOGON_TIME_COLUMN = 75;
constexpr int HELP_HINT_COLUMN = 46;
constexpr int DOOR_NAME_LAST_COLUMN = 79;
constexpr int NEXT_LETTER_COLUMN = 74;

// Port view columns.
constexpr int PORT_SECOND_FIELD_COLUMN = 20;
constexpr int PORT_SECOND_LINE_COLUMN = 3;
constexpr int PORT_LINE_STATES_COLUMN = 50;
constexpr int PORT_WARNING_COLUMN = 67;

// The message table.
constexpr std::string_view SCREEN_DISPLAY_ON_TEXT = "<Screen Display On>";
constexpr std::string_view CHAT_START_TEXT = "Press (ESC) to end chat mode. Sysop chat active. ";
constexpr std::string_view CHAT_END_TEXT = "\r\nSysop chat ended. ";
constexpr std::string_view SHELL_START_TEXT = "Sysop has exited to DOS, please standby ...";
constexpr std::string_view SHELL_END_TEXT = "Sysop has returned. Thanks for waiting. ";

constexpr std::string_view DOOR_NAME = "VORLANE POKER";
constexpr std::string_view HELP_HINT = "ALT-H=Help";
constexpr std::string_view KEY_HELP_FIRST_LINE = " Alt ->  N=Next X=DOS H=Com port status";
constexpr std::string_view KEY_HELP_SECOND_LINE
    = " F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat";
constexpr std::string_view CTS_DCD_TEMPLATE = " CTS:   DCD:  ";
constexpr std::string_view DSR_DTR_TEMPLATE = " DSR:   DTR:  ";
constexpr std::size_t FIRST_STATE_DIGIT = 6; // the template's 7th character
constexpr std::size_t SECOND_STATE_DIGIT = 13; // its 14th

// A transmit burst of 15 bytes means the driver found a working 16550A FIFO.
constexpr std::uint16_t FIFO_BURST_BYTES = 15;

// Where PCBOARD.SYS keeps the sysop's toggles ("-1" or " 0") and the next-caller letter.
constexpr std::size_t DISPLAY_FLAG_OFFSET = 0;
constexpr std::size_t PRINTER_FLAG_OFFSET = 2;
constexpr std::size_t PAGE_BELL_FLAG_OFFSET = 4;
constexpr std::size_t CALLER_ALARM_FLAG_OFFSET = 6;
constexpr std::size_t NEXT_LETTER_OFFSET = 8;

using platform::CR;
using platform::ESC;
using platform::LF;

// Which next-caller letter the next draw puts at line 24, column 74: N (the sysop takes the
// node after this caller), X (exit to DOS after this caller), or the letter already stored.
enum class NextLetter : std::uint16_t { SYSOP_NEXT = 0, EXIT_NEXT = 1, STORED = 2 };

NextLetter next_letter_index = NextLetter::STORED;

drivers::LocalScreen& screen()
{
    return drivers::local_screen();
}

// ---- Writing on the status lines ----

// A drop file's texts are shown as they are, except that a control code would act on the
// screen instead of showing, so it stands as '?'.
void put_text(std::string_view text)
{
    for (char character : text) {
        auto byte = static_cast<std::uint8_t>(character);
        screen().SCREEN_PUT_CHAR(byte < 0x20 ? static_cast<std::uint8_t>('?') : byte);
    }
}

void put_text_at(int line, int column, std::string_view text)
{
    screen().SET_LOCAL_CURSOR(line, column);
    put_text(text);
}

// Spaces from the cursor up to the column before `column`, on the cursor's line.
void pad_before_column(int column)
{
    const int line = screen().cursor_line();
    while (screen().cursor_line() == line && screen().cursor_column() < column)
        screen().SCREEN_PUT_CHAR(' ');
}

// ---- The next-caller letter ----

void show_next_letter(NextLetter index)
{
    auto& info = door_info;
    if (!info.screen_display || !info.write_back || info.drop_image.size() <= NEXT_LETTER_OFFSET)
        return;
    screen().SET_LOCAL_CURSOR(FIRST_STATUS_LINE, NEXT_LETTER_COLUMN);
    std::uint8_t letter = info.drop_image[NEXT_LETTER_OFFSET];
    if (index != NextLetter::STORED) {
        const std::uint8_t asked = index == NextLetter::SYSOP_NEXT ? 'N' : 'X';
        // The same key twice takes the letter back.
        letter = screen().read_character().character == asked ? ' ' : asked;
    }
    info.drop_image[NEXT_LETTER_OFFSET] = letter;
    screen().write_character(letter, letter == ' ' ? screen().local_attribute() : ATTRIBUTE_BLINKING);
}

// ---- The views ----

void draw_caller_first_line()
{
    const auto& info = door_info;
    if (drop_kind_traits(info.drop_kind).shows_connect_speed) {
        put_text("(");
        put_text(info.connect_speed.view());
        put_text(info.error_correcting && !info.local_mode ? "E) " : ") ");
    }
    put_text(info.user_record_number == 1 ? std::string_view("SYSOP") : info.caller_name.view());
    if (!info.caller_city.empty()) {
        put_text(" - ");
        put_text(info.caller_city.view());
    }
    pad_before_column(CLOCK_COLUMN);
    put_text_at(FIRST_STATUS_LINE, CLOCK_COLUMN, info.clock_text.view().substr(0, 5));
    put_text(" ");
    put_text(info.logon_time.view());
    pad_before_column(LAST_COLUMN);
    // Column 80: the direct writer goes on at line 25, column 1.
    put_text(" ");
}

void draw_caller_second_line()
{
    const auto& info = door_info;
    screen().SET_LOCAL_CURSOR(SECOND_STATUS_LINE, 1);
    put_text(info.open_date.view());
    const DropKindTraits& kind = drop_kind_traits(info.drop_kind);
    if (kind.security != DropKindTraits::Security::not_shown) {
        put_text("  Sec=");
        if (kind.security == DropKindTraits::Security::as_level)
            put_text(std::to_string(info.security_level));
        else
            put_text(info.security_text.view());
    }
    put_text("          ");
    // The BBS's toggles travel only in the drop files that carry them back.
    if (kind.shows_toggles) {
        if (info.caller_alarm)
            put_text("(A)");
        if (info.page_bell)
            put_text("(B)");
        if (info.printer_on)
            put_text("(P)");
    }
    pad_before_column(HELP_HINT_COLUMN);
    put_text_at(SECOND_STATUS_LINE, HELP_HINT_COLUMN, HELP_HINT);
    const int door_name_column = DOOR_NAME_LAST_COLUMN - static_cast<int>(DOOR_NAME.size()) + 1;
    pad_before_column(door_name_column);
    put_text_at(SECOND_STATUS_LINE, door_name_column, DOOR_NAME);
}

void draw_caller_view()
{
    draw_caller_first_line();
    draw_caller_second_line();
    show_next_letter(NextLetter::STORED);
}

void draw_key_help_view()
{
    put_text(KEY_HELP_FIRST_LINE);
    put_text_at(SECOND_STATUS_LINE, PORT_SECOND_LINE_COLUMN, KEY_HELP_SECOND_LINE);
}

std::string line_states(std::string_view line_template, bool first_on, bool second_on)
{
    std::string text(line_template);
    text[FIRST_STATE_DIGIT] = first_on ? '1' : '0';
    text[SECOND_STATE_DIGIT] = second_on ? '1' : '0';
    return text;
}

std::string_view uart_text()
{
    if (door_info.connect_speed.view().starts_with('L'))
        return "N/A";
    return drivers::serial_state().fifo_depth == FIFO_BURST_BYTES ? "16550A FIFO enabled" : "8250/16450";
}

void put_warning_at(int line, std::string_view text)
{
    screen().SET_LOCAL_ATTRIBUTE(ATTRIBUTE_BLINKING);
    put_text_at(line, PORT_WARNING_COLUMN, text);
    screen().SET_LOCAL_ATTRIBUTE(ATTRIBUTE_STATUS);
}

void draw_port_view()
{
    drivers::MODEM_STATUS();
    const auto& serial = drivers::serial_state();
    const auto& info = door_info;
    put_text(" DTE Baud: ");
    put_text(info.dte_rate.view());
    put_text_at(FIRST_STATUS_LINE, PORT_SECOND_FIELD_COLUMN, " ErrCorr: ");
    put_text(info.error_correcting ? "Yes" : "No");
    put_text_at(SECOND_STATUS_LINE, PORT_SECOND_LINE_COLUMN, " Carrier : ");
    put_text(info.connect_speed.view());
    put_text_at(SECOND_STATUS_LINE, PORT_SECOND_FIELD_COLUMN, " Uart   : ");
    put_text(uart_text());
    // Clear-to-send is what the modem status query reports as output not held.
    put_text_at(FIRST_STATUS_LINE, PORT_LINE_STATES_COLUMN,
        line_states(CTS_DCD_TEMPLATE, !serial.output_held, serial.dcd_on));
    put_text_at(SECOND_STATUS_LINE, PORT_LINE_STATES_COLUMN,
        line_states(DSR_DTR_TEMPLATE, serial.dsr_on, serial.dtr_on));
    if (serial.xoff_held)
        put_warning_at(SECOND_STATUS_LINE, "FLOW");
    if (serial.refused_count != 0)
        put_warning_at(FIRST_STATUS_LINE, "TQUEUE FULL");
}

void draw_blank_view()
{
    screen().SET_LOCAL_ATTRIBUTE(ATTRIBUTE_STATUS);
    screen().SET_LOCAL_CURSOR(FIRST_STATUS_LINE, 1);
    for (int column = 1; column < 2 * LAST_COLUMN; ++column)
        screen().SCREEN_PUT_CHAR(' ');
    // The last cell in place: the cursor must not move past the end of the screen.
    screen().write_character(' ', ATTRIBUTE_STATUS);
}

void draw_node()
{
    const bool plain_node
        = !drop_kind_traits(door_info.drop_kind).highlights_node || door_info.pcboard_older_layout;
    screen().SET_LOCAL_CURSOR(FIRST_STATUS_LINE, 1);
    screen().SET_LOCAL_ATTRIBUTE(plain_node ? ATTRIBUTE_STATUS : ATTRIBUTE_NODE);
    put_text(door_info.node_text.view());
    if (!door_info.node_text.empty())
        put_text(" ");
    screen().SET_LOCAL_ATTRIBUTE(ATTRIBUTE_STATUS);
}

void draw_view()
{
    switch (status_view) {
    case SV_KEY_HELP:
        draw_key_help_view();
        break;
    case SV_PORT_STATUS:
        draw_port_view();
        break;
    case SV_BLANK:
        draw_blank_view();
        break;
    case SV_NEXT_FLAG:
        status_view = SV_CALLER;
        show_next_letter(next_letter_index);
        break;
    default:
        status_view = SV_CALLER;
        door_info.clock_text = NOW_TEXT();
        draw_caller_view();
        break;
    }
}

// ---- The sysop's actions ----

// The help and port views stay until the next refresh brings the caller view back.
void cycle_status_view()
{
    if (screen().status_line_busy || !door_info.screen_display)
        return;
    BLANK_STATUS_LINE();
    ++status_view;
    DRAW_STATUS_LINE();
    screen().status_line_busy = false;
}

void change_next_letter(NextLetter index)
{
    next_letter_index = index;
    if (screen().status_line_busy)
        return;
    status_view = SV_NEXT_FLAG;
    DRAW_STATUS_LINE();
    screen().status_line_busy = false;
}

void next_caller_exits()
{
    change_next_letter(NextLetter::EXIT_NEXT);
}
void sysop_takes_next()
{
    change_next_letter(NextLetter::SYSOP_NEXT);
}

void exit_door()
{
    door_info.exit_reason = EXIT_SYSOP;
    door_info.session_ended = true;
}

void toggle_printer()
{
    door_info.printer_on = TOGGLE_DROP_FLAG(door_info.printer_on, PRINTER_FLAG_OFFSET);
    REFRESH_STATUS_LINE();
}

void toggle_caller_alarm()
{
    door_info.caller_alarm = TOGGLE_DROP_FLAG(door_info.caller_alarm, CALLER_ALARM_FLAG_OFFSET);
    drivers::speaker_silenced = door_info.caller_alarm;
    REFRESH_STATUS_LINE();
}

void toggle_page_bell()
{
    door_info.page_bell = TOGGLE_DROP_FLAG(door_info.page_bell, PAGE_BELL_FLAG_OFFSET);
    REFRESH_STATUS_LINE();
}

// The game's screen is not repainted when the display comes back; the local copy picks up
// again with the next output. The caller's screen was never touched, so nothing is resent
// to the caller (only chat and the shell draw over it).
void toggle_screen_display()
{
    door_info.screen_display = TOGGLE_DROP_FLAG(door_info.screen_display, DISPLAY_FLAG_OFFSET);
    if (!door_info.screen_display) {
        screen().CLEAR_LOCAL_SCREEN();
        return;
    }
    screen().SET_LOCAL_CURSOR(1, 1);
    screen().SCREEN_PUT_TEXT(SCREEN_DISPLAY_ON_TEXT);
    BLANK_STATUS_LINE();
    REFRESH_STATUS_LINE();
}

void echo_to_both_sides(std::uint8_t character)
{
    SEND_CHAR(character);
    if (character == CR)
        SEND_CHAR(LF);
}

// Each side's keys go to both screens through SEND_CHAR. The time-left check and the status
// refresh stay out of it (only the two raw readers are used), but a sysop key still acts,
// F10 included, which nests a second chat.
void sysop_chat()
{
    CLEAR_SCREEN();
    SEND_TEXT(CHAT_START_TEXT);
    SEND_NEWLINE();
    while (!door_info.session_ended) {
        const std::uint16_t remote = READ_REMOTE_KEY();
        if (remote != 0)
            echo_to_both_sides(static_cast<std::uint8_t>(remote));
        const std::uint16_t local = READ_LOCAL_KEY();
        if (local == ESC)
            break;
        if ((local & 0xFF) != 0)
            echo_to_both_sides(static_cast<std::uint8_t>(local));
        if (remote == 0 && local == 0)
            AWAIT_INPUT();
    }
    CLEAR_SCREEN();
    SEND_TEXT(CHAT_END_TEXT);
    caller_screen_lost = true;
}

// The program is started directly, with no arguments: no shell command line is ever built.
// F5 pressed at a monitor runs the shell on that monitor's terminal, which picks the program
// itself; a caller who hangs up meanwhile is not kept waiting for it.
void run_command_interpreter(int key_source)
{
    if (key_source != 0) {
        drivers::run_shell_on_monitor(key_source, [] { return door_info.session_ended; });
        return;
    }
    const char* program = platform::command_interpreter_from_environment();
    const int terminal_input = drivers::local_terminal_input_fd();
    const int terminal_output = drivers::local_terminal_output_fd();
    if (program == nullptr || !drivers::lend_local_terminal())
        return;
    // While the shell runs, the event loop goes on serving the line (received bytes are
    // queued, queued output is sent); the timer is suspended, so nothing else happens.
    platform::run_in_foreground(program, terminal_input, terminal_output);
    drivers::reclaim_local_terminal();
}

void command_shell()
{
    // Where F5 was pressed, read before anything below can take another local key.
    const int key_source = drivers::local_key_source();
    SEND_NEWLINE();
    SEND_TEXT(SHELL_START_TEXT);
    SEND_NEWLINE();
    drivers::SUSPEND_TIMER();
    screen().FULL_SCREEN_WINDOW();
    const std::uint8_t saved_attribute = screen().local_attribute();
    run_command_interpreter(key_source);
    // The line here is a descriptor, not a UART: it has no interrupts to restart.
    screen().SET_LOCAL_ATTRIBUTE(saved_attribute);
    drivers::RESUME_TIMER();
    BLANK_STATUS_LINE();
    REFRESH_STATUS_LINE();
    SEND_NEWLINE();
    SEND_TEXT(SHELL_END_TEXT);
    SEND_NEWLINE();
    caller_screen_lost = true;
}

struct SysopKeyEntry {
    std::uint16_t code;
    void (*action)();
    // False for the BBS's toggles and the next-caller letter: with DOOR.SYS and CALLINFO.BBS,
    // which carry none of them back, those keys reach the game.
    bool taken_for_every_drop_kind;
};

// clang-format off
constexpr SysopKeyEntry SYSOP_KEYS[] = {
    { platform::KEY_ALT_H, cycle_status_view,     true  },
    { platform::KEY_F5,    command_shell,         true  },
    { platform::KEY_F8,    exit_door,             true  },
    { platform::KEY_F9,    toggle_screen_display, true  },
    { platform::KEY_F10,   sysop_chat,            true  },
    { platform::KEY_ALT_X, next_caller_exits,     false },
    { platform::KEY_ALT_N, sysop_takes_next,      false },
    { platform::KEY_F3,    toggle_printer,        false },
    { platform::KEY_F7,    toggle_caller_alarm,   false },
    { platform::KEY_F4,    toggle_page_bell,      false },
};
// clang-format on

} // namespace

void reset_sysop_console()
{
    status_view = SV_CALLER;
    next_letter_index = NextLetter::STORED;
    caller_screen_lost = false;
}

bool take_caller_screen_lost()
{
    return std::exchange(caller_screen_lost, false);
}

int SYSOP_KEY(std::uint16_t key)
{
    next_letter_index = NextLetter::STORED;
    const bool game_keeps_toggles = !drop_kind_traits(door_info.drop_kind).takes_toggle_keys;
    for (const auto& entry : SYSOP_KEYS) {
        if (entry.code != key)
            continue;
        if (!entry.taken_for_every_drop_kind && game_keeps_toggles)
            return 0;
        entry.action();
        return 1;
    }
    return 0;
}

// The whole screen is made the text window while drawing, so that the hooks that keep
// ordinary output off the status lines do not hold these writes back.
void DRAW_STATUS_LINE()
{
    const int saved_line = screen().cursor_line();
    const int saved_column = screen().cursor_column();
    const std::uint8_t saved_attribute = screen().local_attribute();
    screen().status_line_busy = true;
    screen().FULL_SCREEN_WINDOW();
    if (status_view != SV_BLANK)
        draw_node();
    draw_view();
    screen().RESTORE_TEXT_WINDOW();
    screen().SET_LOCAL_CURSOR(saved_line, saved_column);
    screen().SET_LOCAL_ATTRIBUTE(saved_attribute);
}

// A refresh asked for while a draw is in progress is dropped, not queued.
void REFRESH_STATUS_LINE()
{
    if (!screen().status_line_busy && door_info.screen_display) {
        status_view = SV_CALLER;
        DRAW_STATUS_LINE();
        screen().status_line_busy = false;
    }
    drivers::timer_state().minute_flag = false;
}

void BLANK_STATUS_LINE()
{
    if (!door_info.screen_display || screen().status_line_busy)
        return;
    const std::uint16_t kept_view = status_view;
    status_view = SV_BLANK;
    DRAW_STATUS_LINE();
    status_view = kept_view;
    drivers::timer_state().minute_flag = false;
    screen().status_line_busy = false;
}

bool TOGGLE_DROP_FLAG(bool flag, std::size_t image_offset)
{
    const bool toggled = !flag;
    auto& image = door_info.drop_image;
    if (image.size() >= image_offset + 2) {
        image[image_offset] = toggled ? '-' : ' ';
        image[image_offset + 1] = toggled ? '1' : '0';
    }
    return toggled;
}

} // namespace door
