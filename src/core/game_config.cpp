// Reading the door configuration file.
#include "core/game_config.h"

#include "core/dos_text_reader.h"
#include "core/early_end_reasons.h"
#include "core/error_file.h"
#include "core/plain_console.h"
#include "core/session_log.h"
#include "door/door_info.h"
#include "door/session_end_paths.h"
#include "door/time_limits.h"

#include "platform/file_facts.h"

#include <algorithm>
#include <string>

namespace core {

namespace {
constexpr std::size_t LINES_READ = 6;
}

namespace {

std::size_t second_line_length(std::string_view text)
{
    const std::size_t first_end = text.find('\n');
    if (first_end == std::string_view::npos)
        return 0;
    const std::string_view rest = text.substr(first_end + 1);
    return std::min(rest.find('\n'), rest.size());
}

} // namespace

GameConfigReading read_game_cfg_file(const char* path)
{
    GameConfigReading reading;
    DosTextReader reader;
    reading.status = reader.open(path, LINES_READ);
    if (reading.status != TextFileStatus::OK) {
        reading.problem = platform::unreadable_file_reason(path);
        if (reading.problem.empty())
            reading.problem = "cannot be read";
        return reading;
    }
    reading.drop_file_line_length = second_line_length(reader.text());
    read_game_cfg_lines(reader);
    return reading;
}

std::int16_t READ_GAME_CFG(const char* path)
{
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    const GameConfigReading reading = read_game_cfg_file(path);
    if (reading.status != TextFileStatus::OK)
        note_end_reason(config_problem(path, reading));
    else if (reading.drop_file_path_cut())
        session_log.drop_file_line_note = drop_file_line_problem(path, reading);
    if (reading.status == TextFileStatus::MISSING) {
        PLAIN_CONSOLE_CLEAR();
        PLAIN_CONSOLE_WRITE("Cannot find door configuration file - Program Aborting\r\n");
        door::WAIT_SECONDS(4);
        door::SESSION_END_EXIT();
    }
    if (reading.status != TextFileStatus::OK)
        WRITE_ERROR_FILE(file_error::game_config_unreadable);
    return game_cfg.drop_file_type;
}

std::int16_t read_game_cfg_lines(DosTextReader& reader)
{
    std::string lines[LINES_READ];
    for (auto& line : lines)
        line = reader.next_read().value_or("");
    game_cfg.game_title = lines[0];
    std::string drop_file_path = lines[1].substr(0, decltype(game_cfg.drop_file_path)::capacity());
    if (!drop_file_path.empty() && drop_file_path.back() == '\n')
        drop_file_path.pop_back();
    game_cfg.drop_file_path = drop_file_path;
    game_cfg.bbs_name = lines[2];
    game_cfg.drop_file_type = static_cast<std::int16_t>(decimal_number(lines[5]) & 0xFFFF);
    return game_cfg.drop_file_type;
}

} // namespace core
