// Resetting the door's state between unit tests.
#include "support/door_state.h"

#include "core/game_config.h"
#include "core/lifecycle_state.h"
#include "core/node_lock.h"
#include "core/session_end.h"
#include "core/session_log.h"
#include "door/door32_sys.h"
#include "door/door_info.h"
#include "door/key_input.h"
#include "door/sysop_console.h"
#include "door/text_output.h"
#include "drivers/line_choice.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/monitor_publisher.h"
#include "drivers/port_option.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "machine/card_generator.h"
#include "machine/cards.h"
#include "machine/play_machine.h"
#include "platform/clock.h"
#include "platform/durable_steps.h"
#include "platform/event_loop.h"
#include "platform/fault_point.h"
#include "platform/record_write.h"
#include "platform/signals.h"
#include "tournament/tournament_entry.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace test_support {

namespace {
// A test that reaches the session end without a reset still takes the lifecycle's paths.
[[maybe_unused]] const bool session_end_paths_installed = (core::install_lifecycle_session_ends(), true);

// What sent_to_caller_during has collected while its operation runs.
struct Collected {
    bool active = false;
    std::string bytes;
};
Collected collected;

// The working directory the tests started in, held open: every test starts there again.
int start_directory = -1;

void return_to_start_directory()
{
    if (start_directory < 0)
        start_directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else [[maybe_unused]]
        int ignored = fchdir(start_directory);
}

void collect_before_wait()
{
    if (!collected.active)
        return;
    std::string sent = sent_to_caller();
    if (sent.empty())
        return;
    collected.bytes += sent;
    platform::event_loop().wake_from_signal();
}

// The door's records, to their start values: what a test resets whenever it starts a case
// afresh.
void reset_records()
{
    door::door_info = door::DOOR_INFO {};
    platform::reset_durable_steps();
    platform::reset_record_write_fault();
    platform::reset_fault_point();
    door::ansi_enabled = 0;
    door::caller_screen_lost = false;
    door::extended_key_prefix = false;
    door::carriage_return_taken = false;
    drivers::serial_state() = drivers::SerialState {};
    drivers::timer_state() = drivers::TimerState {};
    drivers::local_screen() = drivers::LocalScreen {};
    core::game_cfg = core::GAME_CFG {};
    core::door_opened = core::door_closed = core::lock_held = false;
    core::reset_session_log();
    // A door opened by an earlier test leaves its hooks behind: none of them may reach this one.
    drivers::serial_hooks() = drivers::SerialHooks {};
    drivers::set_sysop_key_handler(nullptr);
    drivers::reset_monitor_publisher();
    // The game's session-end calls take the lifecycle's paths, as in the program.
    core::install_lifecycle_session_ends();
    // A test that drove the clock and the loop's waits itself hands them back.
    platform::event_loop().set_waiter_for_test(nullptr);
    platform::clock().use_real_time_for_test();
}

} // namespace

void reset_process_state()
{
    // The loop first: the drivers' hooks in it go with it, and the drivers forget them next.
    platform::event_loop().reset();
    return_to_start_directory();
    platform::clock() = platform::Clock {};
    platform::signal_flags().hang_up = 0;
    platform::signal_flags().interrupt = 0;
    drivers::reset_serial_driver();
    drivers::reset_local_console();
    drivers::line_choice = drivers::LineChoice {};
    drivers::port_option() = drivers::PortOption {};
    drivers::serial_device_search() = drivers::SerialDeviceSearch {};
    drivers::speaker_silenced = false;
    // A PCBOARD.SYS or a node lock held by an earlier test is let go.
    if (door::door_info.drop_file >= 0)
        close(door::door_info.drop_file);
    core::reset_node_lock();
    reset_records();
    door::reset_key_input();
    door::reset_door32_line();
    door::reset_sysop_console();
    machine::reset_play_state();
    machine::reset_card_generator();
    machine::session_bankroll = machine::STARTING_BANKROLL;
    machine::SESSION_HANDS = machine::SESSION_HANDS_FLAGS {};
    tournament::tournament_status = tournament::TS_NONE;
    collected = Collected {};
    platform::event_loop().add_before_wait(collect_before_wait);
}

void reset_door_state(bool remote_line)
{
    reset_records();
    // A line that is open but never serviced: what is sent stays in the transmit queue.
    drivers::serial_state().line_open = remote_line;
    door::door_info.local_mode = !remote_line;
}

std::string sent_to_caller()
{
    return drivers::take_transmitted_for_test();
}

std::string sent_to_caller_during(const std::function<void()>& operation)
{
    sent_to_caller();
    collected.bytes.clear();
    collected.active = true;
    operation();
    collected.active = false;
    collected.bytes += sent_to_caller();
    return std::exchange(collected.bytes, {});
}

} // namespace test_support
