// Which line the caller is on, as the sysop's options chose it: by default standard input and
// output (or the serial port a port option names), forced to standard input and output, or a
// serial device named by its path, or a connection the door makes back to a listener on this
// machine; and whether the line speaks telnet or carries UTF-8. The drop file's COM port never
// selects a device: Linux BBSes write COM0 or COM1 for a caller on a pty or a socket.
#pragma once

#include "platform/process_state.h"
#include <cstdint>
#include <string>

namespace drivers {

enum class LineSource {
    automatic, // standard input and output unless a port option names a UART
    standard_streams, // standard input and output whatever else is said
    serial_device, // the tty device at device_path
    connect_back, // a TCP connection the door opens to connect_host, connect_number
};

struct LineChoice {
    LineSource source = LineSource::automatic;
    std::string device_path;
    // The line speaks telnet (a raw connection handed over as it is): negotiation taken out of
    // the input, 0xFF doubled on output.
    bool telnet = false;
    // The caller's terminal works in UTF-8: the door's code page 437 translated both ways.
    bool utf8 = false;
    // The loopback listener a BBS waits on for the door to connect back to it.
    std::string connect_host {};
    std::uint16_t connect_number = 0;
};

inline platform::ProcessState<LineChoice> line_choice_state { platform::ResetStage::session };
inline constinit LineChoice& line_choice = line_choice_state.get();

} // namespace drivers
