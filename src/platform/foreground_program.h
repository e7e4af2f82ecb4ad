// Runs a program in the foreground on a terminal and waits for it to end (the sysop's command
// shell): the program gets the terminal as its standard input, output and error, the default
// signal actions and none of this process's other descriptors; the wait goes through the event
// loop, so the line is still served while the program runs.
#pragma once

#include <functional>

namespace platform {

// The command interpreter the environment names: COMSPEC, else SHELL (the first that is set
// and not empty); null when neither is.
const char* command_interpreter_from_environment();

struct ForegroundRun {
    bool started = false;
    // The program's exit status as waitpid reports it; meaningful when started.
    int wait_status = 0;
};

// Starts `program` directly, with no arguments (no command line is built, so nothing from
// outside can change what runs), on the terminal given by its two descriptors, and serves the
// event loop until it ends or `give_up` returns true (tested after each pass). While it runs
// this process ignores the terminal's interrupt and quit keys, which are the program's now.
ForegroundRun run_in_foreground(
    const char* program, int terminal_input, int terminal_output, const std::function<bool()>& give_up = {});

} // namespace platform
