// The scripted caller's common steps.
#include "support/scripted_caller.h"

#include "support/door_process.h"

namespace test_support {

::testing::AssertionResult quit_at_the_machine(DoorProcess& door, int timeout_ms)
{
    // Each wait gets the whole timeout_ms, so at the default 20000 the two here may take 40
    // seconds together.
    auto at_menu = door.read_until("}uit", timeout_ms);
    if (!at_menu)
        return at_menu;
    door.send("q");
    auto records = door.read_until("PRESS ANY KEY TO CONTINUE", timeout_ms);
    if (!records)
        return records;
    door.send(" ");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult play_a_hand_holding_nothing(DoorProcess& door, int timeout_ms)
{
    auto at_menu = door.read_until("}uit", timeout_ms);
    if (!at_menu)
        return at_menu;
    // Both keys go in one send, with no wait between them.
    door.send("pi");
    auto to_bet = door.read_until("}nsert Coin/{", timeout_ms);
    if (!to_bet)
        return to_bet;
    door.send("d");
    auto to_hold = door.read_until("Hold Cards - {", timeout_ms);
    if (!to_hold)
        return to_hold;
    // The key that dealt now draws, as no card was picked at the hold prompt.
    door.send("d");
    auto after_draw = door.read_until("}nsert Coin/{", timeout_ms);
    if (!after_draw)
        return after_draw;
    // The menu is not awaited here; a following quit_at_the_machine waits for it first.
    door.send("m");
    return ::testing::AssertionSuccess();
}

} // namespace test_support
