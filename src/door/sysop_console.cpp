// The status line. The caller view is drawn here; the other views and the sysop's keys come
// with the full sysop console.
#include "door/sysop_console.h"

#include "door/door_info.h"
#include "door/time_limits.h"
#include "drivers/local_screen.h"
#include "drivers/timer_handler.h"

#include <string>

namespace door {

namespace {

constexpr std::uint8_t ATTRIBUTE_CYAN = 0x0B;
constexpr std::uint8_t ATTRIBUTE_GREY_BACKGROUND = 0x70;

void put_text(std::string_view text)
{
    for (char character : text)
        drivers::local_screen().SCREEN_PUT_CHAR(static_cast<std::uint8_t>(character));
}

void pad_to_column(int column)
{
    auto& screen = drivers::local_screen();
    while (screen.cursor_column() < column && screen.cursor_line() == 24)
        screen.SCREEN_PUT_CHAR(' ');
}

void draw_caller_view()
{
    auto& info = door_info;
    auto& screen = drivers::local_screen();
    if (info.drop_kind != DK_GENERIC_SYS) {
        put_text("(");
        put_text(info.connect_speed.view());
        put_text(info.error_correcting && !info.local_mode ? "E) " : ") ");
    }
    put_text(info.user_record_number == 1 ? std::string_view("SYSOP") : info.caller_name.view());
    if (!info.caller_city.empty()) {
        put_text(" - ");
        put_text(info.caller_city.view());
    }
    pad_to_column(69);
    put_text(info.clock_text.view().substr(0, 5));
    put_text(" ");
    put_text(info.logon_time.view());
    screen.SET_LOCAL_CURSOR(25, 1);
    put_text(info.open_date.view());
    bool shows_security = info.drop_kind == DK_CALLINFO_BBS || info.drop_kind == DK_DOOR_SYS
        || info.drop_kind == DK_DORINFO_DEF || info.drop_kind == DK_PRELOADED;
    if (shows_security) {
        put_text("  Sec=");
        put_text(info.drop_kind == DK_PRELOADED ? std::string_view(std::to_string(info.security_level))
                                                : info.security_text.view());
    }
    put_text("          ");
    bool shows_toggles
        = info.drop_kind != DK_CALLINFO_BBS && info.drop_kind != DK_DOOR_SYS && info.drop_kind != DK_DORINFO_DEF;
    if (shows_toggles) {
        if (info.caller_alarm)
            put_text("(A)");
        if (info.page_bell)
            put_text("(B)");
        if (info.printer_on)
            put_text("(P)");
    }
    while (screen.cursor_column() < 46)
        screen.SCREEN_PUT_CHAR(' ');
    put_text("ALT-H=Help");
    while (screen.cursor_column() < 67)
        screen.SCREEN_PUT_CHAR(' ');
    put_text("VORLANE POKER");
}

} // namespace

int SYSOP_KEY(std::uint16_t) { return 0; }

void DRAW_STATUS_LINE()
{
    auto& screen = drivers::local_screen();
    int saved_line = screen.cursor_line();
    int saved_column = screen.cursor_column();
    std::uint8_t saved_attribute = screen.local_attribute();
    screen.status_line_busy = true;
    screen.FULL_SCREEN_WINDOW();
    if (status_view != SV_BLANK) {
        screen.SET_LOCAL_CURSOR(24, 1);
        bool plain_kind = door_info.drop_kind == DK_GENERIC_SYS || door_info.pcboard_older_layout;
        screen.SET_LOCAL_ATTRIBUTE(plain_kind ? ATTRIBUTE_GREY_BACKGROUND : ATTRIBUTE_CYAN);
        put_text(door_info.node_text.view());
        if (!door_info.node_text.empty())
            put_text(" ");
        screen.SET_LOCAL_ATTRIBUTE(ATTRIBUTE_GREY_BACKGROUND);
    }
    switch (status_view) {
    case SV_BLANK:
        screen.SET_LOCAL_ATTRIBUTE(ATTRIBUTE_GREY_BACKGROUND);
        screen.SET_LOCAL_CURSOR(24, 1);
        for (int i = 0; i < 159; ++i)
            screen.SCREEN_PUT_CHAR(' ');
        screen.write_character(' ', ATTRIBUTE_GREY_BACKGROUND);
        break;
    default:
        status_view = SV_CALLER;
        door_info.clock_text = NOW_TEXT();
        draw_caller_view();
        break;
    }
    screen.RESTORE_TEXT_WINDOW();
    screen.SET_LOCAL_CURSOR(saved_line, saved_column);
    screen.SET_LOCAL_ATTRIBUTE(saved_attribute);
}

void REFRESH_STATUS_LINE()
{
    auto& screen = drivers::local_screen();
    if (!screen.status_line_busy && door_info.screen_display) {
        status_view = SV_CALLER;
        DRAW_STATUS_LINE();
        screen.status_line_busy = false;
    }
    drivers::timer_state().minute_flag = false;
}

void BLANK_STATUS_LINE()
{
    auto& screen = drivers::local_screen();
    if (door_info.screen_display && !screen.status_line_busy) {
        std::uint16_t kept_view = status_view;
        status_view = SV_BLANK;
        DRAW_STATUS_LINE();
        status_view = kept_view;
        drivers::timer_state().minute_flag = false;
        screen.status_line_busy = false;
    }
}

} // namespace door
