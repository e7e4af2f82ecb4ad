// Parsing the command line.
#include "core/command_line.h"

#include "drivers/line_device.h"

#include <cstring>
#include <string_view>

namespace core {

namespace {

// Turns the program's arguments into one CommandLine value: positional words keep their order in a
// list, while words starting with "--" become flags, a log path, a wait time or a choice of line.
// Options that carry a value go through helpers which check the whole text before they store
// anything, and which answer with a message, or an empty string when all is well. The first
// message ends the parsing, so the problem field has to be looked at before the other fields are
// relied on. The version and help texts are built here too, as plain strings that the caller
// prints.
constexpr std::string_view STDIO_OPTION = "--stdio";
// The "=" belongs to the prefix, so "--serial-device" without it matches nothing and is reported
// as an unknown option. The options without "=" are compared whole, so "--stdio=1" is unknown as
// well.
constexpr std::string_view SERIAL_DEVICE_OPTION = "--serial-device=";
constexpr std::string_view TELNET_OPTION = "--telnet";
constexpr std::string_view UTF8_OPTION = "--utf8";
constexpr std::string_view CONNECT_OPTION = "--connect=";
constexpr std::string_view LOG_OPTION = "--log=";
constexpr std::string_view WAIT_OPTION = "--wait=";
constexpr std::string_view ALL_NODES_OPTION = "--all-nodes";
// Shared by the clashes that involve --connect; --stdio together with --serial-device has a
// message of its own.
constexpr const char* SOURCES_CLASH = "only one of --stdio, --serial-device and --connect can be given";

// HOST:NUMBER (an IPv6 host in brackets, or plain when the number follows its last colon)
// into the choice; a problem otherwise.
std::string take_connect_option(std::string_view value, drivers::LineChoice& choice)
{
    // The same text answers every malformed value, whether the host, the colon or the number is at
    // fault.
    const std::string usage
        = "--connect needs a loopback host and a port number, as in --connect=127.0.0.1:2323";
    std::string_view host;
    std::string_view number;
    // Brackets keep an IPv6 host's own colons apart from the one before the number. For
    // "[::1]:2323" the "]:" is found at index 4, so the host is the 3 characters from index 1,
    // "::1", and the number starts at index 6.
    if (!value.empty() && value[0] == '[') {
        std::size_t close = value.find("]:");
        if (close == std::string_view::npos)
            return usage;
        host = value.substr(1, close - 1);
        number = value.substr(close + 2);
    } else {
        // The last colon is the separator, so "::1:2323" also gives host "::1" and number "2323".
        std::size_t colon = value.rfind(':');
        if (colon == std::string_view::npos)
            return usage;
        host = value.substr(0, colon);
        number = value.substr(colon + 1);
    }
    unsigned long parsed = 0;
    // Five digits are enough for 65535 and keep the sum below at 99999 or less, so it cannot
    // overflow. Leading zeros count towards the length: "00080" is taken as 80, "000080" is
    // refused.
    if (host.empty() || number.empty() || number.size() > 5)
        return usage;
    // Checking each character by hand refuses signs, blanks and trailing text, which a library
    // conversion could let through.
    for (char digit : number) {
        if (digit < '0' || digit > '9')
            return usage;
        parsed = parsed * 10 + static_cast<unsigned long>(digit - '0');
    }
    // Zero is refused, and the upper limit makes the later narrowing to 16 bits lossless.
    if (parsed == 0 || parsed > 65535)
        return usage;
    // Tested before the clash of sources, so a host elsewhere is reported first even when another
    // source was already given.
    if (!drivers::is_loopback_host(std::string(host)))
        return "--connect connects back only to this machine (127.0.0.1, ::1 or localhost), not to "
            + std::string(host);
    // An earlier --connect is no clash: a repeated one replaces the host and number of the one
    // before.
    if (choice.source != drivers::LineSource::automatic && choice.source != drivers::LineSource::connect_back)
        return SOURCES_CLASH;
    // The choice is written only once every test has passed, so a refused value leaves it as it
    // was.
    choice.source = drivers::LineSource::connect_back;
    choice.connect_host = std::string(host);
    choice.connect_number = static_cast<std::uint16_t>(parsed);
    return "";
}

// The daily run's wait: whole minutes, at most a day.
std::string take_wait_option(std::string_view value, int& minutes)
{
    const std::string usage = "--wait needs the minutes the daily run may wait for a session, 1 to 1440, "
                              "as in --wait=60";
    // Four digits hold the largest value allowed, 1440, and keep the sum at 9999 or less.
    if (value.empty() || value.size() > 4)
        return usage;
    int parsed = 0;
    for (char digit : value) {
        if (digit < '0' || digit > '9')
            return usage;
        parsed = parsed * 10 + (digit - '0');
    }
    // 1440 minutes are 24 hours. Zero is refused here, so an event_wait_minutes of 0 can only mean
    // that no valid --wait was given.
    if (parsed < 1 || parsed > 1440)
        return usage;
    minutes = parsed;
    return "";
}

} // namespace

// Goes through the arguments once, from left to right. Options may stand anywhere after the
// program name, and since each source option looks at the source already chosen, a clash is found
// in whichever order the two were given.
CommandLine parse_command_line(int argument_count, char** arguments)
{
    CommandLine line;
    for (int i = 0; i < argument_count; ++i) {
        std::string_view argument(arguments[i]);
        // The program name at index 0 is never taken for an option, whatever it looks like. A lone
        // "-" or "--" is too short to be one and stays positional, which BULLETIN needs for its
        // "-" meaning standard output.
        bool option = i > 0 && argument.size() > 2 && argument.substr(0, 2) == "--";
        if (!option) {
            // Only the pointer is kept, so the caller's argument strings must outlive the returned
            // value.
            line.arguments.push_back(arguments[i]);
            continue;
        }
        if (argument == "--help") {
            // Parsing goes on after --help and --version, so both flags can be set together and a
            // bad option further on still sets the problem.
            line.show_help = true;
        } else if (argument == "--version") {
            line.show_version = true;
        } else if (argument == STDIO_OPTION) {
            // Only the two other explicit sources clash; giving --stdio twice is harmless.
            if (line.line.source == drivers::LineSource::serial_device)
                line.problem = "--stdio and --serial-device cannot both be given";
            else if (line.line.source == drivers::LineSource::connect_back)
                line.problem = SOURCES_CLASH;
            // The source is set even when a clash was just found; the check at the end of the loop
            // body then stops the parsing with the message in place.
            line.line.source = drivers::LineSource::standard_streams;
        } else if (argument == ALL_NODES_OPTION) {
            line.all_nodes = true;
        } else if (argument == TELNET_OPTION) {
            line.line.telnet = true;
        } else if (argument == UTF8_OPTION) {
            // Like --telnet, this is a flag beside the source, so it combines with any source and
            // in any order.
            line.line.utf8 = true;
        } else if (argument.substr(0, LOG_OPTION.size()) == LOG_OPTION) {
            // The prefix comparison has already matched, so this substr starts at the end of the
            // argument at the latest and gives an empty string for a bare "--log=".
            line.log_path = std::string(argument.substr(LOG_OPTION.size()));
            // An empty path stands for "no log" in the result, so "--log=" must be refused here or
            // it would pass as if the option had not been given.
            if (line.log_path.empty())
                line.problem = "--log needs the path of the session log, as in --log=vpoker.log";
        } else if (argument.substr(0, WAIT_OPTION.size()) == WAIT_OPTION) {
            // Assigning the result directly cannot wipe out an earlier message, because the loop
            // stops at the first one.
            line.problem = take_wait_option(argument.substr(WAIT_OPTION.size()), line.event_wait_minutes);
        } else if (argument.substr(0, CONNECT_OPTION.size()) == CONNECT_OPTION) {
            line.problem = take_connect_option(argument.substr(CONNECT_OPTION.size()), line.line);
        } else if (argument.substr(0, SERIAL_DEVICE_OPTION.size()) == SERIAL_DEVICE_OPTION) {
            std::string_view path = argument.substr(SERIAL_DEVICE_OPTION.size());
            // The test for an empty path has to come first, since path[0] may not be read without
            // a character there. A relative path such as "ttyS0" is refused.
            if (path.empty() || path[0] != '/')
                line.problem = "--serial-device needs the absolute path of a serial device, as in "
                               "--serial-device=/dev/ttyS0";
            else if (line.line.source == drivers::LineSource::standard_streams)
                line.problem = "--stdio and --serial-device cannot both be given";
            else if (line.line.source == drivers::LineSource::connect_back)
                line.problem = SOURCES_CLASH;
            line.line.source = drivers::LineSource::serial_device;
            line.line.device_path = std::string(path);
        } else {
            // Unknown words with "--" are refused rather than passed on as positional, so a
            // mistyped option cannot shift the configuration file or the port option out of place.
            line.problem = "unknown option " + std::string(argument) + " (vpoker --help lists the options)";
        }
        // Stops at the first problem, so the message names the leftmost fault and the arguments
        // after it are not looked at.
        if (!line.problem.empty())
            break;
    }
    // Ends the list with a null pointer, as argv ends. The vector is therefore one longer than the
    // number of positional words: with the program name alone its size is 2 and [1] is null.
    line.arguments.push_back(nullptr);
    return line;
}

std::string version_text()
{
    // The first piece must be a std::string, because two string literals cannot be joined with +.
    return std::string("vpoker (Vorlane Poker) ") + VPOKER_VERSION + "\n";
}

std::string help_text()
{
    // Adjacent literals are joined into one string, so each line needs its own \n and no comma may
    // slip in between. Nothing ties this text to the parser: an option added or changed above has
    // to be changed here by hand.
    return "Usage: vpoker DOOR.CFG [PORT:base:irq] [OPTION...]\n"
           "       vpoker CHECK DOOR.CFG [PORT:base:irq] [OPTION...]\n"
           "       vpoker TOURNAMENT_SETUP\n"
           "       vpoker TOURNAMENT_EVENT\n"
           "       vpoker MONITOR [DIR [NODE]]\n"
           "       vpoker BULLETIN ans|asc|html FILE\n"
           "\n"
           "Vorlane Poker, a video-poker door for bulletin-board systems. A BBS runs it once per\n"
           "caller, in the door's data directory, with the caller on standard input and output.\n"
           "\n"
           "  DOOR.CFG                 the door configuration file (game title, drop file path,\n"
           "                           BBS name; line 6 \"2\" makes the door read DOOR.SYS itself)\n"
           "  PORT:base:irq            the caller is on the serial port at that UART base address\n"
           "                           (hexadecimal) and IRQ; PORT:F:n asks for a FOSSIL driver,\n"
           "                           which does not exist here (exit code 1)\n"
           "  CHECK DOOR.CFG ...       a dry run of a session's start, with the same arguments:\n"
           "                           reads door.cfg and the drop file as a session does and\n"
           "                           prints what it found, one fact a line (caller, line, data\n"
           "                           directory, node lock, journals, monitor socket, data\n"
           "                           files), then a verdict; exit 0 when a session would start.\n"
           "                           Changes no file. Run it in the data directory as the\n"
           "                           BBS's user before the first caller:\n"
           "                           sudo -u USER /usr/games/vpoker CHECK door.cfg\n"
           "  TOURNAMENT_SETUP         start a tournament (on the sysop's terminal)\n"
           "  TOURNAMENT_EVENT         the daily tournament run (for cron or the BBS's scheduler)\n"
           "                           --wait=MINUTES: first wait for a caller still in the door,\n"
           "                           at most that long; a lock a killed door left holds nothing up\n"
           "  MONITOR [DIR [NODE]]     watch the remote session playing in DIR (default: here)\n"
           "                           on this terminal, with the sysop's keys; Ctrl-] detaches.\n"
           "                           With --all-nodes, NODE names the node to watch (it may be\n"
           "                           left out while a single node plays).\n"
           "                           Run it as the door's user:\n"
           "                           sudo -u USER /usr/games/vpoker MONITOR DIR\n"
           "  BULLETIN FORMAT FILE     write the scores (records, tournament standing, last\n"
           "                           winners) as a bulletin: ans (ANSI, 80 x 23), asc (plain\n"
           "                           text) or html (a web page); FILE is replaced whole, or -\n"
           "                           for standard output. Only reads the data directory.\n"
           "\n"
           "Options:\n"
           "  --stdio                  the caller is on standard input and output, whatever the\n"
           "                           drop file's COM port says\n"
           "  --serial-device=PATH     the caller is on this serial device (e.g. /dev/ttyS0)\n"
           "  --connect=HOST:NUMBER    the door connects to the BBS's listener on this machine\n"
           "                           (127.0.0.1, ::1 or localhost) and the caller is on that\n"
           "                           connection, as in --connect=127.0.0.1:2323\n"
           "  --telnet                 the line is a raw telnet connection: the door negotiates\n"
           "                           binary and echo and takes telnet commands out of the input\n"
           "  --utf8                   the caller's terminal works in UTF-8: the door's code page\n"
           "                           437 is translated on output and the caller's keys back\n"
           "  --all-nodes              every node plays at once, one caller on each: a second\n"
           "                           session for the same node or the same caller gets the\n"
           "                           busy message. The BBS must give each node its own drop\n"
           "                           file path (and so its own DOOR.CFG). Give it to every\n"
           "                           node: a run without it finds the door busy while any run\n"
           "                           with it plays, and the other way round\n"
           "  --help                   show this text\n"
           "  --version                show the version\n"
           "\n"
           "Session log:\n"
           "  --log=PATH               add a line to PATH when a session ends (time, node,\n"
           "                           caller, how it ended, exit code, hands, final bankroll,\n"
           "                           tournament result) and after each daily run; several\n"
           "                           nodes may share one file. A run that ends before the\n"
           "                           game adds reason=\"FILE: why\". Without --log that line\n"
           "                           goes to syslog (journalctl -t vpoker), never to stderr.\n"
           "\n"
           "Environment (for tests and demonstrations):\n"
           "  VPOKER_CLOCK_SCALE       run the door's clock this many times faster\n"
           "  VPOKER_CLOCK_START       start the wall clock at this local time, YYYY-MM-DDTHH:MM:SS\n"
           "  VPOKER_CLOCK_STEPS       for tests: the clock moves only by the steps read from this\n"
           "                           descriptor (milliseconds, one a line)\n"
           "\n"
           "Exit codes: 0 the caller quit (or another node is playing, or a tool finished);\n"
           "            1 the session ended early, a file could not be read, or a bad option.\n"
           "\n"
           "Files in the working directory: score.fil, tournmnt.fil, tournmnt.ply, tournmnt.hst,\n"
           "doorbusy.fil (the node lock), vpoker.nodes (each node's and caller's lock with\n"
           "--all-nodes; always empty), error.fil (the file that could not be read),\n"
           "monitor.sock (a remote session's socket for MONITOR, while it plays; monitor.N.sock\n"
           "for node N with --all-nodes), vpoker.lck\n"
           "(the lock every run holds while it changes the shared files), and for a moment\n"
           "tournmnt.jnl and session.jnl (the changes a daily run or a session's end commits\n"
           "together; one a run was stopped in, or a disk refused, is finished by the next run).\n";
}

} // namespace core
