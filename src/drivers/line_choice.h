// Which line the caller is on, as the sysop's options chose it: by default standard input and
// output (or the serial port a port option names), forced to standard input and output, or a
// serial device named by its path. The drop file's COM port never selects a device: Linux
// BBSes write COM0 or COM1 for a caller on a pty or a socket.
#pragma once

#include <string>

namespace drivers {

enum class LineSource {
    automatic,        // standard input and output unless a port option names a UART
    standard_streams, // standard input and output whatever else is said
    serial_device,    // the tty device at device_path
};

struct LineChoice {
    LineSource source = LineSource::automatic;
    std::string device_path;
};

inline LineChoice line_choice;

} // namespace drivers
