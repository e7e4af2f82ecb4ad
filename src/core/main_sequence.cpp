// The entry point's dispatch and the play session's order of steps.
#include "core/main_sequence.h"

#include "core/bulletin_program.h"
#include "core/check_program.h"
#include "core/command_line.h"
#include "core/door_exit_handler.h"
#include "core/early_end_reasons.h"
#include "core/error_file.h"
#include "core/event_wait.h"
#include "core/game_config.h"
#include "core/intro_outro.h"
#include "core/lifecycle_state.h"
#include "core/monitor_program.h"
#include "core/node_lock.h"
#include "core/plain_console.h"
#include "core/session_end.h"
#include "core/session_log.h"
#include "core/session_results.h"
#include "core/start_files.h"
#include "door/door_info.h"
#include "door/door_open_close.h"
#include "door/key_input.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "drivers/line_choice.h"
#include "drivers/monitor_publisher.h"
#include "drivers/timer_handler.h"
#include "machine/card_generator.h"
#include "machine/machine_screen.h"
#include "machine/play_machine.h"
#include "machine/title_screens.h"
#include "platform/clock.h"
#include "platform/clock_steps.h"
#include "platform/durable_steps.h"
#include "platform/fault_point.h"
#include "platform/file_facts.h"
#include "platform/lock_wait.h"
#include "platform/pc_colours.h"
#include "tournament/daily_event.h"
#include "tournament/setup_tool.h"
#include "tournament/status_screens.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace core {

namespace {

// Turns the command line into one run of the program: help or version text, a tournament tool, a
// bulletin, a check, a monitor, or a play session. MAIN sets up the session-end hooks, the line
// choice, the log path, the clock and the door settings before it looks at the first argument,
// since the later steps share that state. A play session then reads its configuration, opens the
// door, takes the node lock, plays, and saves its results. Control does not come back to MAIN's
// caller; each branch ends the process.
void apply_door_services_settings()
{
    door::door_info.hang_up_on_carrier_loss = true;
    door::door_info.closing_colour = platform::COLOUR_LIGHT_GREEN;
    drivers::speaker_silenced = true;
    door::SET_KEYBOARD_TIMEOUT(drivers::INACTIVITY_WARNING_MINUTES, drivers::INACTIVITY_TIMEOUT_MINUTES);
}

void configure_clock()
{
    std::string problem = platform::clock().configure_from_environment();
    if (problem.empty())
        problem = platform::configure_clock_steps_from_environment();
    if (problem.empty())
        problem = platform::configure_durable_steps_from_environment();
    if (problem.empty())
        problem = platform::configure_fault_point_from_environment();
    if (!problem.empty()) {
        std::fprintf(stderr, "vpoker: %s\n", problem.c_str());
        std::exit(1);
    }
}

// How long a caller waits for a node that is in use before being told it is busy: a session
// that has just ended on it (the same caller calling straight back) lets go within it.
constexpr std::int64_t NODE_LOCK_BOUND_US = 2'000'000;

void hold_node_lock_or_end(bool all_nodes)
{
    const NodeLockRequest request { all_nodes, door::door_info.node_text.view(),
        door::door_info.caller_name.view() };
    int error_number = 0;
    const platform::LockWaitResult waited = platform::wait_for_lock(
        [&]() -> platform::LockAttempt {
            switch (try_node_lock(request)) {
            case NodeLockResult::TAKEN:
                return { platform::LockAttempt::State::taken, 0, 0 };
            case NodeLockResult::BUSY:
                return { platform::LockAttempt::State::held, node_lock_holder(request).pid, 0 };
            case NodeLockResult::FAILED:
                break;
            }
            error_number = errno;
            return { platform::LockAttempt::State::failed, 0, error_number };
        },
        platform::LockWaitPace { NODE_LOCK_BOUND_US });
    switch (waited.outcome) {
    case platform::LockWaitOutcome::acquired:
        if (const std::string replaced = node_lock_replacement(); !replaced.empty())
            note_lock_replaced(replaced);
        return;
    case platform::LockWaitOutcome::ended:
        // Nothing was played without the node lock: nothing to save.
        door::SESSION_END_EXIT();
    case platform::LockWaitOutcome::timed_out:
        session_log.lock_wait = std::string(node_lock_holder(request).file) + ": "
            + platform::lock_holder_text(waited.holder_pid, NODE_LOCK_BOUND_US);
        SHOW_BUSY_MESSAGE();
    case platform::LockWaitOutcome::failed: {
        const NodeLockFailure failure = node_lock_failure();
        std::string why = failure.creating ? platform::directory_unwritable_reason(".") : std::string();
        if (why.empty())
            why = platform::error_text(failure.error);
        note_end_reason(
            failure.file + (failure.creating ? " cannot be created: " : " cannot be opened: ") + why);
        WRITE_ERROR_FILE(file_error::node_lock_not_created);
    }
    }
}

// The session's monitor socket. One that cannot be made (a link or another file planted at
// its name, a directory the door cannot write) leaves the session playing unwatched, and the
// session log says why, so that a sysop whose monitor finds no session can tell.
void publish_the_screen_to_monitors(bool all_nodes)
{
    const std::string name = monitor_socket_name(all_nodes, node_number(door::door_info.node_text.view()));
    if (drivers::open_monitor_socket(name.c_str()))
        return;
    const int error = errno;
    const platform::PathFacts facts = platform::look_at_path(name.c_str());
    std::string why;
    if (!facts.link_target.empty())
        why = "a symbolic link, which is not followed";
    else if (facts.kind != platform::PathKind::absent && facts.kind != platform::PathKind::socket)
        why = "not a socket";
    else
        why = platform::error_text(error);
    session_log.monitor_problem = name + ": " + why + ": the session cannot be watched";
}

[[noreturn]] void run_play_session(int argument_count, char** arguments, bool all_nodes)
{
    if (READ_GAME_CFG(arguments[1]) == GAME_READS_DOOR_SYS) {
        READ_NEW_DOOR_SYS();
        door::door_info.preloaded = true;
    } else {
        door::door_info.preloaded = false;
    }
    const char* port_option = argument_count > 2 ? arguments[2] : nullptr;
    if (const int code = door::OPEN_DOOR(game_cfg.drop_file_path.c_str(), port_option, nullptr); code != 0) {
        if (!session_log.drop_file_line_note.empty())
            note_end_reason(session_log.drop_file_line_note);
        note_end_reason(drop_file_problem(game_cfg.drop_file_path.c_str(), code, port_option));
        LOG_SESSION_END(1);
        std::exit(1);
    }
    door_opened = true;
    std::atexit(DOOR_EXIT_HANDLER);
    if (door::door_info.session_ended)
        door::SESSION_END_PATH();
    door::SET_ANSI(1);
    hold_node_lock_or_end(all_nodes);
    finish_pending_session_end();
    // The sysop's monitors are let in once this session holds the node lock: only the holder may
    // replace a socket file a killed door left, and a node that found the game busy has ended
    // above without touching the one of the session that plays. The file goes again just
    // before the lock is let go (RELEASE_NODE_LOCK), the connections at the line's close. When
    // every node plays at once, the socket is the node's own (monitor.N.sock).
    if (!door::door_info.local_mode)
        publish_the_screen_to_monitors(all_nodes);
    SHOW_INTRO();
    machine::seed_card_generator(static_cast<std::uint64_t>(platform::clock().wall_seconds()));
    machine::SHOW_TITLE();
    tournament::JOIN_TOURNAMENT();
    machine::DRAW_MACHINE();
    machine::DRAW_BANKROLL();
    machine::DRAW_DEPOSITED(0);
    machine::DRAW_CREDITS(0);
    machine::PLAY_MACHINE();
    SAVE_SESSION_RESULTS();
    tournament::SHOW_TOURNAMENT_STATUS(tournament::StatusMoment::at_end);
    SHOW_OUTRO();
}

} // namespace

void MAIN(int original_count, char** original_arguments)
{
    install_lifecycle_session_ends();
    // Every lock wait ends when the session does: a hang-up, a signal or the time limit.
    platform::set_lock_wait_stop([] { return door::door_info.session_ended; });
    CommandLine command_line = parse_command_line(original_count, original_arguments);
    if (!command_line.problem.empty()) {
        std::fprintf(stderr, "vpoker: %s\n", command_line.problem.c_str());
        std::exit(1);
    }
    if (command_line.show_help || command_line.show_version) {
        PLAIN_CONSOLE_WRITE(command_line.show_help ? help_text() : version_text());
        std::exit(0);
    }
    drivers::line_choice = command_line.line;
    session_log.path = command_line.log_path;
    int argument_count = static_cast<int>(command_line.arguments.size()) - 1;
    char** arguments = command_line.arguments.data();
    configure_clock();
    apply_door_services_settings();
    door_opened = false;
    if (argument_count < 2) {
        PLAIN_CONSOLE_CLEAR();
        PLAIN_CONSOLE_WRITE("Command line argument required.  Refer to door documentation!\r\n");
        std::exit(1);
    }
    if (strcasecmp(arguments[1], "TOURNAMENT_SETUP") == 0) {
        tournament::RUN_TOURNAMENT_SETUP();
        std::exit(0);
    }
    if (strcasecmp(arguments[1], "TOURNAMENT_EVENT") == 0) {
        if (command_line.event_wait_minutes > 0)
            wait_for_playing_session(command_line.event_wait_minutes);
        LOG_DAILY_RUN(tournament::RUN_TOURNAMENT_EVENT());
        std::exit(0);
    }
    if (strcasecmp(arguments[1], "BULLETIN") == 0)
        std::exit(RUN_BULLETIN(
            argument_count > 2 ? arguments[2] : nullptr, argument_count > 3 ? arguments[3] : nullptr));
    if (strcasecmp(arguments[1], "CHECK") == 0)
        std::exit(RUN_CHECK(argument_count > 2 ? arguments[2] : nullptr,
            argument_count > 3 ? arguments[3] : nullptr, command_line.log_path, command_line.all_nodes));
    if (strcasecmp(arguments[1], "MONITOR") == 0)
        std::exit(RUN_MONITOR(
            argument_count > 2 ? arguments[2] : nullptr, argument_count > 3 ? arguments[3] : nullptr));
    run_play_session(argument_count, arguments, command_line.all_nodes);
}

} // namespace core
