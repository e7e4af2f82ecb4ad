// The door configuration file: the game's title, the drop file's path, the BBS's name and
// whether the game reads DOOR.SYS itself.
#pragma once

#include <cstdint>
#include <string>

#include "core/dos_text_reader.h"
#include "platform/fixed_text.h"
#include "platform/process_state.h"

namespace core {

struct GAME_CFG {
    // The title and the BBS name keep the line feed that ended their file line.
    platform::FixedText<58> game_title;
    platform::FixedText<58> drop_file_path;
    platform::FixedText<33> bbs_name;
    std::int16_t drop_file_type = 0;
};

inline platform::ProcessState<GAME_CFG> game_cfg_state { platform::ResetStage::records };
inline constinit GAME_CFG& game_cfg = game_cfg_state.get();

// The value of drop_file_type that makes the game read DOOR.SYS itself.
inline constexpr std::int16_t GAME_READS_DOOR_SYS = 2;

// What reading the file found, outcome apart: READ_GAME_CFG (start_files.h) ends the run on a
// failure, the sysop's check only reports it.
struct GameConfigReading {
    TextFileStatus status = TextFileStatus::OK;
    std::string problem; // the system's reason when the file is missing or cannot be read
    // Line 2 as the file holds it, without its line end: a longer path than the field keeps
    // names another file.
    std::size_t drop_file_line_length = 0;
    bool drop_file_path_cut() const
    {
        return drop_file_line_length > decltype(GAME_CFG::drop_file_path)::capacity();
    }
};

// Fills game_cfg from the file's text and returns drop_file_type.
std::int16_t read_game_cfg_lines(DosTextReader& reader);
// Fills game_cfg from the file when it can be read; changes nothing else.
GameConfigReading read_game_cfg_file(const char* path);

} // namespace core
