// Resetting the door's state between unit tests.
#include "support/door_state.h"

#include "core/session_end.h"
#include "door/door_info.h"
#include "drivers/serial_driver.h"
#include "drivers/serial_test_seam.h"
#include "platform/event_loop.h"
#include "platform/process_state.h"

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

} // namespace

void reset_process_state()
{
    // Every registered piece, the event loop first: the drivers' hooks in it go with it, and
    // the drivers forget them next.
    platform::reset_process_state();
    return_to_start_directory();
    // The game's session-end calls take the lifecycle's paths, as in the program.
    core::install_lifecycle_session_ends();
    collected = Collected {};
    platform::event_loop().add_before_wait(collect_before_wait);
}

void reset_door_state(bool remote_line)
{
    platform::reset_process_state(platform::ResetStage::records);
    core::install_lifecycle_session_ends();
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
