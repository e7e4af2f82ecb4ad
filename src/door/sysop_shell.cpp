// The sysop's command shell: the caller told to wait, the timer suspended, the shell run on the
// sysop's terminal (or a monitor's) while the line is still served, and the caller's screen
// given back.
#include "door/door_info.h"
#include "door/sysop_console.h"
#include "door/sysop_console_parts.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "drivers/local_console.h"
#include "drivers/local_console_handoff.h"
#include "drivers/local_screen.h"
#include "drivers/monitor_publisher.h"
#include "drivers/timer_handler.h"
#include "platform/foreground_program.h"

#include <string_view>

namespace door {

namespace {

constexpr std::string_view SHELL_START_TEXT = "Sysop has exited to DOS, please standby ...";
constexpr std::string_view SHELL_END_TEXT = "Sysop has returned. Thanks for waiting. ";

// The program is started directly, with no arguments: no shell command line is ever built.
// F5 pressed at a monitor runs the shell on that monitor's terminal, which picks the program
// itself; a caller who hangs up meanwhile is not kept waiting for it.
void run_command_interpreter(int key_source)
{
    if (key_source != 0) {
        drivers::run_shell_on_monitor(key_source, [] { return door_info.session_ended; });
        return;
    }
    const char* program = platform::command_interpreter_from_environment();
    const int terminal_input = drivers::local_terminal_input_fd();
    const int terminal_output = drivers::local_terminal_output_fd();
    if (program == nullptr || !drivers::lend_local_terminal())
        return;
    // While the shell runs, the event loop goes on serving the line (received bytes are
    // queued, queued output is sent); the timer is suspended, so nothing else happens.
    platform::run_in_foreground(program, terminal_input, terminal_output);
    drivers::reclaim_local_terminal();
}

} // namespace

void command_shell()
{
    // Where F5 was pressed, read before anything below can take another local key.
    const int key_source = drivers::local_key_source();
    SEND_NEWLINE();
    SEND_TEXT(SHELL_START_TEXT);
    SEND_NEWLINE();
    drivers::SUSPEND_TIMER();
    drivers::local_screen().FULL_SCREEN_WINDOW();
    const std::uint8_t saved_attribute = drivers::local_screen().local_attribute();
    run_command_interpreter(key_source);
    // The line here is a descriptor, not a UART: it has no interrupts to restart.
    drivers::local_screen().SET_LOCAL_ATTRIBUTE(saved_attribute);
    drivers::RESUME_TIMER();
    BLANK_STATUS_LINE();
    REFRESH_STATUS_LINE();
    SEND_NEWLINE();
    SEND_TEXT(SHELL_END_TEXT);
    SEND_NEWLINE();
    WAIT_SECONDS(END_TEXT_READING_SECONDS);
    caller_screen_lost = true;
}

} // namespace door
