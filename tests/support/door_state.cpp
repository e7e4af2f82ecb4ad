// Resetting the door's state between unit tests.
#include "support/door_state.h"
#include "support/fake_line_device.h"

#include "core/session_end.h"
#include "door/door_info.h"
#include "drivers/serial_driver.h"
#include "platform/clock.h"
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

std::string take_written()
{
    const auto& line = last_fake_line();
    return line ? std::exchange(line->written, {}) : std::string {};
}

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
    // What the line was written by the passes before; the transmitter's own hook, after this
    // one, writes what this pass leaves, which the next pass or the end of the operation takes.
    std::string sent = take_written();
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
    last_fake_line().reset();
    platform::event_loop().add_before_wait(collect_before_wait);
}

void reset_door_state(bool remote_line)
{
    platform::reset_process_state(platform::ResetStage::records);
    core::install_lifecycle_session_ends();
    door::door_info.local_mode = !remote_line;
    if (!remote_line)
        return;
    // A stream that takes everything it is written, on a UART without a FIFO.
    auto line = std::make_shared<FakeLine>();
    line->modem_lines = false;
    line->fifo_depth = 1;
    open_fake_line(std::move(line));
}

std::shared_ptr<FakeLine> caller_line()
{
    return last_fake_line();
}

void caller_types(std::string_view bytes)
{
    if (last_fake_line())
        type(*last_fake_line(), bytes);
}

std::string sent_to_caller()
{
    // One pass that does not wait: the transmitter writes what is queued to the device.
    platform::event_loop().run_once(platform::clock().monotonic_us());
    return take_written();
}

std::string written_to_caller()
{
    return take_written();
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
