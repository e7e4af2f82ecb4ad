// The command line: the door configuration file (or a tool's keyword), the port option in its
// old place, and the options of this version, which all begin with "--" and never contain
// the word PORT, so the port option's own test can never mistake one of them.
#pragma once

#include <string>
#include <vector>

#include "drivers/line_choice.h"

namespace core {

struct CommandLine {
    // The arguments without this version's options, in their places: [0] the program,
    // [1] the configuration file or keyword, [2] the port option.
    std::vector<char*> arguments;
    drivers::LineChoice line;
    bool show_help = false;
    bool show_version = false;
    std::string log_path; // --log=PATH: the session log; empty for none
    bool all_nodes = false; // --all-nodes: every node plays at once, one caller on each
    int event_wait_minutes = 0; // --wait=MINUTES: how long the daily run waits for a session
    std::string problem; // not empty: the message for a malformed option
};

CommandLine parse_command_line(int argument_count, char** arguments);

std::string help_text();
std::string version_text();

} // namespace core
