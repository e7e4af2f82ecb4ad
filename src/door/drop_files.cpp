// Choosing the drop-file kind by its path, and reading the line-based kinds: the file read
// whole, cut into lines, and walked with the kind's line table.
#include "door/drop_files.h"

#include "door/callinfo_bbs_lines.h"
#include "door/door32_sys.h"
#include "door/door_sys_lines.h"
#include "door/dorinfo_def_lines.h"
#include "door/drop_file_io.h"
#include "door/generic_sys_lines.h"
#include "door/text_drop_lines.h"
#include "door/time_limits.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>

namespace door {

namespace {

struct KindName {
    std::string_view text;
    DROP_KIND kind;
};

// Searched in this order: a PCBOARD folder holding a DOOR.SYS reads as PCBOARD.SYS. DOOR32.SYS
// comes last, so that every path that named one of the older kinds still names it.
constexpr KindName KIND_NAMES[] = {
    { "PCBOARD", DK_PCBOARD_SYS },
    { "CALLINFO.BBS", DK_CALLINFO_BBS },
    { "DORINFO", DK_DORINFO_DEF },
    { "DOOR.SYS", DK_DOOR_SYS },
    { "GENERIC.SYS", DK_GENERIC_SYS },
    { "DOOR32.SYS", DK_DOOR32_SYS },
};
constexpr std::string_view DORINFO_NAME = "DORINFO";

// The readers look at the first few dozen lines; a text drop file is read no further than
// this, so that a wrong path to a huge file costs nothing.
constexpr std::size_t MOST_TEXT_BYTES_READ = 65536;

std::string upper_cased(std::string_view path)
{
    std::string upper(path);
    for (char& character : upper) {
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
    }
    return upper;
}

std::span<const LineRule> line_table(DROP_KIND kind)
{
    switch (kind) {
    case DK_CALLINFO_BBS:
        return CALLINFO_BBS_LINES;
    case DK_DORINFO_DEF:
        return DORINFO_DEF_LINES;
    case DK_DOOR_SYS:
        return DOOR_SYS_LINES;
    case DK_GENERIC_SYS:
        return GENERIC_SYS_LINES;
    default:
        return {};
    }
}

} // namespace

DROP_KIND drop_kind_for_path(std::string_view path)
{
    const std::string upper = upper_cased(path);
    for (const KindName& name : KIND_NAMES) {
        if (upper.find(name.text) != std::string::npos)
            return name.kind;
    }
    return DK_NONE;
}

int READ_DROP_FILE(const std::string& path)
{
    const DROP_KIND kind = drop_kind_for_path(path);
    if (kind == DK_NONE)
        return 3;
    if (kind == DK_PCBOARD_SYS)
        return READ_PCBOARD_SYS(path);
    door_info.drop_kind = kind;
    if (kind == DK_DOOR32_SYS)
        return READ_DOOR32_SYS(path);
    if (kind == DK_DORINFO_DEF) {
        const std::string upper = upper_cased(path);
        const std::size_t node = upper.find(DORINFO_NAME) + DORINFO_NAME.size();
        door_info.node_text = std::string_view(upper).substr(node, 1);
    }
    return READ_TEXT_DROP_FILE(path);
}

int READ_TEXT_DROP_FILE(const std::string& path)
{
    auto& info = door_info;
    const std::span<const LineRule> rules = line_table(info.drop_kind);
    if (rules.empty())
        return 3;
    std::string text;
    if (int result = read_text_drop_file_bytes(path, MOST_TEXT_BYTES_READ, text); result != 0)
        return result;
    info.screen_display = true;
    info.write_back = false;
    info.pcboard_older_layout = false;
    read_drop_file_lines(cut_drop_file_lines(text), rules, info);
    info.logon_time = std::string_view(NOW_TEXT()).substr(0, 5);
    return 0;
}

} // namespace door
