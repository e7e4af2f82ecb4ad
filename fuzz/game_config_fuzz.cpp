// Arbitrary bytes as the door configuration file. Every field must stay within its capacity
// and end with its zero, and the file's own path field must not keep the line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/dos_text_reader.h"
#include "core/game_config.h"
#include "fuzz_check.h"

using fuzz::check;

namespace {

template<std::size_t Capacity> void check_field(const platform::FixedText<Capacity>& field)
{
    check(field.size() <= Capacity);
    check(field.view().size() == field.size());
    check(field.c_str()[field.size()] == '\0');
    check(std::strlen(field.c_str()) <= field.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::game_cfg = core::GAME_CFG {};
    core::DosTextReader reader;
    reader.open_bytes(std::string(data, data + size));
    const std::int16_t drop_file_type = core::read_game_cfg_lines(reader);

    const core::GAME_CFG& config = core::game_cfg;
    check(drop_file_type == config.drop_file_type);
    check_field(config.game_title);
    check_field(config.drop_file_path);
    check_field(config.bbs_name);
    check(config.drop_file_path.view().find('\n') == std::string_view::npos);
    // Nothing is read past a Ctrl-Z.
    const void* end_of_file = std::memchr(data, 0x1A, size);
    if (end_of_file == data)
        check(config.game_title.empty() && config.drop_file_path.empty() && config.bbs_name.empty()
            && drop_file_type == 0);
    return 0;
}
