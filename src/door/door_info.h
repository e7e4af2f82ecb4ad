// DOOR_INFO: the one process-wide record of what the BBS said about the caller and the line,
// and of the door session's state. The part the drivers read and set is their own settings
// record, which this one is built on and shares with them before the program starts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "drivers/driver_settings.h"
#include "platform/file_descriptor.h"
#include "platform/fixed_text.h"
#include "platform/process_state.h"

namespace door {

enum DROP_KIND : std::uint8_t {
    DK_NONE = 0,
    DK_PCBOARD_SYS,
    DK_CALLINFO_BBS,
    DK_DORINFO_DEF,
    DK_DOOR_SYS,
    DK_GENERIC_SYS,
    DK_PRELOADED,
    // Added after the kinds above so that none of their values changes.
    DK_DOOR32_SYS,
};

// What each kind of drop file means for the rest of the door: the pieces of the sysop's status
// line it fills, the sysop keys it leaves to the game, and what its write-back carries.
struct DropKindTraits {
    // "(speed) " before the caller's name on the first status line.
    bool shows_connect_speed = true;
    // "Sec=" on the second status line: the security text the file gave, or the level.
    enum class Security : std::uint8_t { not_shown, as_text, as_level } security = Security::not_shown;
    // The BBS's toggles ("(A)", "(B)" ...) on the second status line: for the files that carry
    // them back, and only those.
    bool shows_toggles = true;
    // The node number in its own colour.
    bool highlights_node = true;
    // Alt-X, Alt-N, F3, F7 and F4 are the sysop's; false leaves them to the game, for the files
    // that carry none of the toggles back.
    bool takes_toggle_keys = true;
    // The write-back carries the minutes left, and the event cuts the caller's time (only in the
    // newer layout of PCBOARD.SYS).
    bool carries_minutes_left = false;
};

// clang-format off
inline constexpr DropKindTraits DROP_KIND_TRAITS[] = {
    /* DK_NONE         */ { true,  DropKindTraits::Security::not_shown, true,  true,  true,  false },
    /* DK_PCBOARD_SYS  */ { true,  DropKindTraits::Security::not_shown, true,  true,  true,  true  },
    /* DK_CALLINFO_BBS */ { true,  DropKindTraits::Security::as_text,   false, true,  false, false },
    /* DK_DORINFO_DEF  */ { true,  DropKindTraits::Security::as_text,   false, true,  true,  false },
    /* DK_DOOR_SYS     */ { true,  DropKindTraits::Security::as_text,   false, true,  false, false },
    /* DK_GENERIC_SYS  */ { false, DropKindTraits::Security::not_shown, true,  false, true,  false },
    /* DK_PRELOADED    */ { true,  DropKindTraits::Security::as_level,  true,  true,  true,  false },
    /* DK_DOOR32_SYS   */ { true,  DropKindTraits::Security::as_text,   false, true,  true,  false },
};
// clang-format on
static_assert(std::size(DROP_KIND_TRAITS) == DK_DOOR32_SYS + 1);

constexpr const DropKindTraits& drop_kind_traits(DROP_KIND kind)
{
    return kind < std::size(DROP_KIND_TRAITS) ? DROP_KIND_TRAITS[kind] : DROP_KIND_TRAITS[DK_NONE];
}

// The exit reasons are the drivers' (they report a lost carrier and a keyboard time-out).
using drivers::EXIT_REASON;
using enum drivers::EXIT_REASON;

// The closing message of each exit reason, in the order of the reasons.
inline constexpr std::string_view CLOSING_MESSAGES[] = {
    "Returning to system, Please wait...      \r\n",
    "\r\n\aCARRIER LOST!!",
    "\r\n\aAutomatic disconnect, Keyboard Timeout!",
    "\r\n\aSysop has requested your return to the board...",
    "\r\n\a Returning to system, time Expired!",
};

inline std::string_view closing_message(std::uint8_t exit_reason)
{
    return exit_reason < std::size(CLOSING_MESSAGES) ? CLOSING_MESSAGES[exit_reason] : CLOSING_MESSAGES[0];
}

// From the drivers' part: com_port, local_mode, screen_display (filled at door open) and
// exit_reason, session_ended, carrier_lost (the session's end).
struct DOOR_INFO : drivers::DriverSettings {
    // Caller and line, filled at door open by a drop-file reader.
    platform::FixedText<25> caller_name;
    platform::FixedText<15> caller_first_name;
    platform::FixedText<24> caller_city;
    std::uint8_t security_level = 0;
    platform::FixedText<5> security_text;
    std::uint16_t user_record_number = 0;
    platform::FixedText<3> node_text { "   " };
    platform::FixedText<5> connect_speed;
    platform::FixedText<5> dte_rate;
    bool error_correcting = false;
    // Bit 0 set: colour numbers are honoured; 0: colour sequences go to the local console only.
    std::uint16_t colour = 0;
    bool printer_on = false;
    bool page_bell = false;
    bool caller_alarm = false;
    std::int16_t minutes_granted = 0;
    std::int16_t time_allowed = 0;
    platform::FixedText<5> logon_time;
    std::int16_t credit_minutes = 0;
    platform::FixedText<5> event_time;
    bool event_active = false;
    bool event_slides = false;

    // Session state.
    DROP_KIND drop_kind = DK_NONE;
    bool pcboard_older_layout = false;
    std::vector<std::uint8_t> drop_image;
    std::uint16_t drop_image_length = 0;
    int drop_file = -1; // PCBOARD.SYS, held open from door open to door close
    bool write_back = false;
    platform::FixedText<8> open_date;
    platform::FixedText<8> open_time;
    platform::FixedText<8> clock_text;
    bool preloaded = false;
    bool hang_up_on_carrier_loss = false;
    std::int16_t closing_colour = 0; // the SET_COLOUR number of the closing message
};

// The record itself, with static lifetime, shared with the drivers before main.
// A PCBOARD.SYS still held open is let go as the record goes back to its start.
inline platform::ProcessState<DOOR_INFO> door_info_state { platform::ResetStage::records,
    [](DOOR_INFO& info) {
        if (info.drop_file >= 0)
            platform::close_descriptor(info.drop_file);
        info = DOOR_INFO {};
    } };
inline constinit DOOR_INFO& door_info = door_info_state.get();
inline const bool door_info_shared_with_drivers = (drivers::share_driver_settings(door_info), true);

} // namespace door
