// The sysop's keys: the table of what each does, the BBS's toggles that PCBOARD.SYS carries
// back, the next-caller letter, the local display switch and the end of the door. The status
// line, the chat and the shell have files of their own.
#include "door/sysop_console.h"

#include "door/door_info.h"
#include "door/sysop_console_parts.h"
#include "drivers/local_screen.h"
#include "drivers/timer_handler.h"
#include "platform/pc_keys.h"

#include <string_view>
#include <utility>

namespace door {

namespace {

constexpr std::string_view SCREEN_DISPLAY_ON_TEXT = "<Screen Display On>";

// Where PCBOARD.SYS keeps the sysop's toggles ("-1" or " 0") and the next-caller letter.
constexpr std::size_t DISPLAY_FLAG_OFFSET = 0;
constexpr std::size_t PRINTER_FLAG_OFFSET = 2;
constexpr std::size_t PAGE_BELL_FLAG_OFFSET = 4;
constexpr std::size_t CALLER_ALARM_FLAG_OFFSET = 6;

drivers::LocalScreen& screen()
{
    return drivers::local_screen();
}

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
    set_next_letter(index);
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

bool take_caller_screen_lost()
{
    return std::exchange(caller_screen_lost, false);
}

int SYSOP_KEY(std::uint16_t key)
{
    set_next_letter(NextLetter::STORED);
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
