// Which line the caller is on, as the sysop's options chose it: by default standard input and
// output (or a serial port named by the drop file's COM port or the port option), forced to
// standard input and output, or a serial device named by its path.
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
