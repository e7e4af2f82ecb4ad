// The sysop's status line on rows 24 and 25 of the local screen: the caller, key-help, port and
// blank views, the node number and the next-caller letter, drawn past the text window's hooks.
#include "door/door_info.h"
#include "door/sysop_console.h"
#include "door/sysop_console_parts.h"
#include "door/time_limits.h"
#include "drivers/local_screen.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/process_state.h"

#include <string>
#include <string_view>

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

// Where PCBOARD.SYS keeps the next-caller letter.
constexpr std::size_t NEXT_LETTER_OFFSET = 8;

// Which next-caller letter the next draw puts at line 24, column 74: N (the sysop takes the
// node after this caller), X (exit to DOS after this caller), or the letter already stored.
platform::ProcessState<NextLetter> next_letter_state { platform::ResetStage::session, NextLetter::STORED };
NextLetter& next_letter_index = next_letter_state.get();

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
    // The clock's five characters and a space bring the logon time to its column.
    static_assert(CLOCK_COLUMN + 5 + 1 == LOGON_TIME_COLUMN);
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

} // namespace

void set_next_letter(NextLetter index)
{
    next_letter_index = index;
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

} // namespace door
