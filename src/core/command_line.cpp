// Parsing the command line.
#include "core/command_line.h"

#include <cstring>
#include <string_view>

namespace core {

namespace {

constexpr std::string_view STDIO_OPTION = "--stdio";
constexpr std::string_view SERIAL_DEVICE_OPTION = "--serial-device=";

} // namespace

CommandLine parse_command_line(int argument_count, char** arguments)
{
    CommandLine line;
    for (int i = 0; i < argument_count; ++i) {
        std::string_view argument(arguments[i]);
        bool option = i > 0 && argument.size() > 2 && argument.substr(0, 2) == "--";
        if (!option) {
            line.arguments.push_back(arguments[i]);
            continue;
        }
        if (argument == "--help") {
            line.show_help = true;
        } else if (argument == "--version") {
            line.show_version = true;
        } else if (argument == STDIO_OPTION) {
            if (line.line.source == drivers::LineSource::serial_device)
                line.problem = "--stdio and --serial-device cannot both be given";
            line.line.source = drivers::LineSource::standard_streams;
        } else if (argument.substr(0, SERIAL_DEVICE_OPTION.size()) == SERIAL_DEVICE_OPTION) {
            std::string_view path = argument.substr(SERIAL_DEVICE_OPTION.size());
            if (path.empty() || path[0] != '/')
                line.problem = "--serial-device needs the absolute path of a serial device, as in "
                               "--serial-device=/dev/ttyS0";
            else if (line.line.source == drivers::LineSource::standard_streams)
                line.problem = "--stdio and --serial-device cannot both be given";
            line.line.source = drivers::LineSource::serial_device;
            line.line.device_path = std::string(path);
        } else {
            line.problem = "unknown option " + std::string(argument) + " (vpoker --help lists the options)";
        }
        if (!line.problem.empty())
            break;
    }
    line.arguments.push_back(nullptr);
    return line;
}

std::string version_text() { return std::string("vpoker (Vorlane Poker) ") + VPOKER_VERSION + "\n"; }

std::string help_text()
{
    return "Usage: vpoker DOOR.CFG [PORT:base:irq] [OPTION...]\n"
           "       vpoker TOURNAMENT_SETUP\n"
           "       vpoker TOURNAMENT_EVENT\n"
           "\n"
           "Vorlane Poker, a video-poker door for bulletin-board systems. A BBS runs it once per\n"
           "caller, in the door's data directory, with the caller on standard input and output.\n"
           "\n"
           "  DOOR.CFG                 the door configuration file (game title, drop file path,\n"
           "                           BBS name; line 6 \"2\" makes the door read DOOR.SYS itself)\n"
           "  PORT:base:irq            the caller is on the serial port at that UART base address\n"
           "                           (hexadecimal) and IRQ; PORT:F:n asks for a FOSSIL driver,\n"
           "                           which does not exist here (exit code 1)\n"
           "  TOURNAMENT_SETUP         start a tournament (on the sysop's terminal)\n"
           "  TOURNAMENT_EVENT         the daily tournament run (for cron or the BBS's scheduler)\n"
           "\n"
           "Options:\n"
           "  --stdio                  the caller is on standard input and output, whatever the\n"
           "                           drop file's COM port says\n"
           "  --serial-device=PATH     the caller is on this serial device (e.g. /dev/ttyS0)\n"
           "  --help                   show this text\n"
           "  --version                show the version\n"
           "\n"
           "Environment (for tests and demonstrations):\n"
           "  VPOKER_CLOCK_SCALE       run the door's clock this many times faster\n"
           "  VPOKER_CLOCK_START       start the wall clock at this local time, YYYY-MM-DDTHH:MM:SS\n"
           "\n"
           "Exit codes: 0 the caller quit (or another node is playing, or a tool finished);\n"
           "            1 the session ended early, a file could not be read, or a bad option.\n"
           "\n"
           "Files in the working directory: score.fil, tournmnt.fil, tournmnt.ply, tournmnt.hst,\n"
           "temp.hst, doorbusy.fil (the node lock), error.fil (the file that could not be read).\n";
}

} // namespace core
