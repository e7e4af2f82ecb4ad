// Reading door.cfg and the game's own DOOR.SYS at the start of a play session.
#include "core/start_files.h"

#include "core/door_sys_preload.h"
#include "core/dos_text_reader.h"
#include "core/early_end_reasons.h"
#include "core/error_file.h"
#include "core/game_config.h"
#include "core/plain_console.h"
#include "core/session_log.h"
#include "door/door_info.h"
#include "door/session_end_paths.h"
#include "door/time_limits.h"

#include <string>

namespace core {

namespace {

// A file the session cannot start without is not there: the console says which, long enough
// to be read, and the run ends.
[[noreturn]] void abort_for_missing_file(const char* message)
{
    PLAIN_CONSOLE_CLEAR();
    PLAIN_CONSOLE_WRITE(message);
    door::WAIT_SECONDS(4);
    // This end releases the node lock without saving results, unlike door::SESSION_END_PATH.
    door::SESSION_END_EXIT();
}

} // namespace

std::int16_t READ_GAME_CFG(const char* path)
{
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    const GameConfigReading reading = read_game_cfg_file(path);
    // A failure's reason is noted before either ending below, since the session-end line is built
    // from it. A path cut to its field still counts as OK: its note waits in session_log until
    // READ_NEW_DOOR_SYS fails to read that path.
    if (reading.status != TextFileStatus::OK)
        note_end_reason(config_problem(path, reading));
    else if (reading.drop_file_path_cut())
        session_log.drop_file_line_note = drop_file_line_problem(path, reading);
    if (reading.status == TextFileStatus::MISSING) {
        abort_for_missing_file("Cannot find door configuration file - Program Aborting\r\n");
    }
    // MISSING has already left through the abort above, so this code covers only the other
    // failures.
    if (reading.status != TextFileStatus::OK)
        WRITE_ERROR_FILE(file_error::game_config_unreadable);
    return game_cfg.drop_file_type;
}

void READ_NEW_DOOR_SYS()
{
    auto& info = door::door_info;
    if (info.session_ended)
        door::SESSION_END_EXIT();
    // Filled by READ_GAME_CFG, which therefore has to run first.
    const std::string path = game_cfg.drop_file_path.c_str();
    const DoorSysPreload preload = read_door_sys_preload(path.c_str(), info);
    if (preload.outcome != DoorSysPreloadOutcome::READ) {
        // note_end_reason joins reasons with "; " in call order, so the cut door.cfg line comes
        // first and the drop file's own problem after it.
        if (!session_log.drop_file_line_note.empty())
            note_end_reason(session_log.drop_file_line_note);
        note_end_reason(door_sys_problem(path, preload));
    }
    if (preload.outcome == DoorSysPreloadOutcome::MISSING) {
        abort_for_missing_file("Cannot find DOOR.SYS - Program Aborting\r\n");
    }
    if (preload.outcome != DoorSysPreloadOutcome::READ)
        WRITE_ERROR_FILE(file_error::door_sys_unreadable);
}

} // namespace core
