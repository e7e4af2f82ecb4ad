// What the drivers are told of the door session and what they tell back: the caller's COM port,
// whether the session is local and whether the sysop watches the screen; the session ended, the
// carrier lost and why. The door's session record is built on this one, so both layers share
// the same flags while the drivers include nothing of the door.
#pragma once

#include <cstdint>

namespace drivers {

enum EXIT_REASON : std::uint8_t {
    EXIT_NORMAL = 0,
    EXIT_CARRIER_LOST = 1,
    EXIT_KEYBOARD_TIMEOUT = 2,
    EXIT_SYSOP = 3,
    EXIT_TIME_EXPIRED = 4,
};

struct DriverSettings {
    // Filled at door open from the drop file (the port option also sets the first two).
    std::int16_t com_port = 0;
    bool local_mode = false;
    bool screen_display = false;

    // Set by the drivers (and the door services above them) when the session ends.
    std::uint8_t exit_reason = EXIT_NORMAL;
    bool session_ended = false;
    bool carrier_lost = false;
    // Set by the monitors' publisher when the last monitor has left a session that has no local
    // terminal (no one is left to press a sysop key), cleared when a monitor attaches again.
    bool sysop_side_gone = false;
};

// The record the drivers read and set: the one the door layer shared, else a record of the
// drivers' own (a program with no door layer).
DriverSettings& driver_settings();
void share_driver_settings(DriverSettings& record);

} // namespace drivers
