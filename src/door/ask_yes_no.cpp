// The yes/no answer.
#include "door/ask_yes_no.h"

#include "door/door_info.h"
#include "door/key_input.h"
#include "door/session_end_paths.h"
#include "platform/pc_keys.h"

namespace door {

// session_ended is tested on entry and again after each READ_KEY, before the key is looked at, so
// an ended session goes to SESSION_END_EXIT rather than waiting for an answer.
std::uint16_t ASK_YES_NO()
{
    if (door::door_info.session_ended)
        SESSION_END_EXIT();
    for (;;) {
        std::uint16_t key = 0;
        while (key == 0) {
            key = door::READ_KEY();
            if (door::door_info.session_ended)
                SESSION_END_EXIT();
            if (key == 0)
                door::AWAIT_INPUT();
        }
        // Only a to z are folded: 'y' (121) becomes 'Y' (89), and other key codes are compared
        // unchanged.
        std::uint16_t upper = (key >= 'a' && key <= 'z') ? static_cast<std::uint16_t>(key - 'a' + 'A') : key;
        if (upper == 'Y' || upper == platform::KEY_ENTER)
            return 1;
        if (upper == 'N')
            return 0;
    }
}

} // namespace door
