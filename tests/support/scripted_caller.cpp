// The scripted caller's common steps.
#include "support/scripted_caller.h"

#include "support/door_process.h"

namespace test_support {

::testing::AssertionResult quit_at_the_machine(DoorProcess& door, int timeout_ms)
{
    auto at_menu = door.read_until("}uit", timeout_ms);
    // A failed wait is returned as it stands, so no key goes to a door that never showed its menu
    // and the test reports which wait failed.
    if (!at_menu)
        return at_menu;
    door.send("q");
    auto records = door.read_until("PRESS ANY KEY TO CONTINUE", timeout_ms);
    if (!records)
        return records;
    door.send(" ");
    return ::testing::AssertionSuccess();
}

} // namespace test_support
