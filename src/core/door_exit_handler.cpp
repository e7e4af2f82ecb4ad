// The exit handler.
#include "core/door_exit_handler.h"

#include "core/lifecycle_state.h"
#include "door/door_open_close.h"
#include "door/screen_colour.h"
#include "door/text_output.h"

namespace core {

// Sends the leaving colour first, then closes an opened door and sets door_closed, so a later call
// skips the close.
void DOOR_EXIT_HANDLER()
{
    door::SEND_ANSI_TEXT(door::LEAVING_COLOUR);
    if (door_opened && !door_closed) {
        door::CLOSE_DOOR();
        door_closed = true;
    }
}

} // namespace core
