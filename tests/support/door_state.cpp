// Resetting the door's records between unit tests.
#include "support/door_state.h"

#include "core/game_config.h"
#include "core/lifecycle_state.h"
#include "door/door_info.h"
#include "door/key_input.h"
#include "door/text_output.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial_driver.h"
#include "drivers/timer_handler.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/signals.h"

#include <utility>

namespace test_support {

void reset_door_state(bool remote_line)
{
    door::door_info = door::DOOR_INFO {};
    door::ansi_enabled = 0;
    door::extended_key_prefix = false;
    drivers::serial_state() = drivers::SerialState {};
    drivers::timer_state() = drivers::TimerState {};
    drivers::local_screen() = drivers::LocalScreen {};
    core::game_cfg = core::GAME_CFG {};
    core::door_opened = core::door_closed = core::lock_held = false;
    // A door opened by an earlier test leaves its hooks behind: none of them may reach this one.
    drivers::serial_hooks() = drivers::SerialHooks {};
    drivers::set_sysop_key_handler(nullptr);
    // A test that drove the clock and the loop's waits itself hands them back.
    platform::event_loop().set_waiter_for_test(nullptr);
    platform::clock().use_real_time_for_test();
    // A line that is open but never serviced: what is sent stays in the transmit queue.
    drivers::serial_state().line_open = remote_line;
    door::door_info.local_mode = !remote_line;
}

std::string sent_to_caller() { return drivers::take_transmitted_for_test(); }

std::string sent_to_caller_during(const std::function<void()>& operation)
{
    struct Collected {
        bool active = false;
        std::string bytes;
    };
    static Collected collected;
    static const bool hooked = [] {
        platform::event_loop().add_before_wait([] {
            if (!collected.active)
                return;
            std::string sent = sent_to_caller();
            if (sent.empty())
                return;
            collected.bytes += sent;
            platform::event_loop().wake_from_signal();
        });
        return true;
    }();
    (void)hooked;
    sent_to_caller();
    collected.bytes.clear();
    collected.active = true;
    operation();
    collected.active = false;
    collected.bytes += sent_to_caller();
    return std::exchange(collected.bytes, {});
}

} // namespace test_support
