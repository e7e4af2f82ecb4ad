// Writing error.fil.
#include "core/error_file.h"

#include "core/lifecycle_state.h"
#include "core/plain_console.h"
#include "core/session_log.h"
#include "door/door_info.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "platform/descriptor_output.h"
#include "platform/file_descriptor.h"
#include "platform/file_facts.h"
#include "platform/file_open.h"

#include <cerrno>
#include <iterator>
#include <string>

namespace core {

namespace {
// Indexed by the code; the undefined error's line first.
constexpr std::string_view ERROR_LINES[] = {
    "Undefined File Error\n",
    "Cannot read door configuration file from READ_GAME_CFG function in MAIN\n",
    "Cannot read DOOR.SYS file from READ_NEW_DOOR_SYS function in MAIN\n",
    "Cannot create DOORBUSY.FIL file from MAIN function in MAIN\n",
};
// A new code needs its line in the table at the same index; the build stops here if the table's
// length and the highest code disagree.
static_assert(std::size(ERROR_LINES) == file_error::node_lock_not_created + 1);

// Once the door is open the words go to the caller and the local screen; before, there is
// only the console.
void show(std::string_view text, bool clear_first)
{
    if (door_opened) {
        if (clear_first)
            door::CLEAR_SCREEN();
        door::SEND_TEXT(text);
    } else {
        if (clear_first)
            PLAIN_CONSOLE_CLEAR();
        PLAIN_CONSOLE_WRITE(text);
    }
}
} // namespace

// Codes 1 to 3 index the table directly; 0, 4 or a negative code fall back to the first line. The
// view points at a literal, so it stays valid for the whole run.
std::string_view error_file_line(int code)
{
    return code >= file_error::game_config_unreadable && code <= file_error::node_lock_not_created
        ? ERROR_LINES[code]
        : ERROR_LINES[0];
}

// A session that has already ended leaves at once, with nothing shown or written.
void WRITE_ERROR_FILE(int code)
{
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    // Recorded before the file is attempted, so the code is kept even when error.fil cannot be
    // written.
    session_log.error_file = code;
    show("DOOR FILE ERROR - Read ERROR.FIL to identify problem area\r\n", true);
    {
        // The inner braces end the descriptor's life before the wait and the exit below.
        platform::FileDescriptor file(platform::create_or_truncate_without_following(ERROR_FILE));
        if (!file.valid() || !platform::write_all(file.get(), error_file_line(code))) {
            // A failure here is noted and shown, but the run still ends by the same path.
            note_end_reason(std::string(ERROR_FILE) + " cannot be written: " + platform::error_text(errno));
            show("Cannot write ERROR.FIL\r\n", false);
        }
    }
    door::WAIT_SECONDS(5);
    door::SESSION_END_EXIT();
}

} // namespace core
