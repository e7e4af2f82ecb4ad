// Reading the door configuration file.
#include "core/game_config.h"

#include "core/dos_text_reader.h"
#include "platform/file_facts.h"

#include <algorithm>
#include <string>

namespace core {

namespace {
constexpr std::size_t LINES_READ = 6;
}

namespace {

// The line feed is not counted: "Title\n/bbs/door.sys" gives 13, with or without a final LF. Text
// with no second line gives 0.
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

std::int16_t read_game_cfg_lines(DosTextReader& reader)
{
    std::string lines[LINES_READ];
    // Lines the file lacks become empty, so a short file clears its fields and gives type 0
    // instead of leaving old values.
    for (auto& line : lines)
        line = reader.next_read().value_or("");
    game_cfg.game_title = lines[0];
    // Cutting before removing the line feed suits both lengths: a path of 58 characters loses its
    // LF to the cut, a shorter one loses it below.
    std::string drop_file_path = lines[1].substr(0, decltype(game_cfg.drop_file_path)::capacity());
    if (!drop_file_path.empty() && drop_file_path.back() == '\n')
        drop_file_path.pop_back();
    game_cfg.drop_file_path = drop_file_path;
    game_cfg.bbs_name = lines[2];
    // Only the low 16 bits are kept, and a line without digits gives 0.
    game_cfg.drop_file_type = static_cast<std::int16_t>(decimal_number(lines[5]) & 0xFFFF);
    return game_cfg.drop_file_type;
}

} // namespace core
