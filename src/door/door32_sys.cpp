// Reading DOOR32.SYS: the file read whole and cut into lines as the other text drop files are,
// its lines gathered by the line table, then stored in DOOR_INFO.
#include "door/door32_sys.h"

#include "door/door32_sys_lines.h"
#include "door/drop_file_io.h"
#include "door/text_drop_lines.h"
#include "door/time_limits.h"
#include "platform/process_state.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

namespace door {

namespace {

// Eleven short lines; a wrong path to a huge file costs no more than this.
constexpr std::size_t MOST_BYTES_READ = 4096;
constexpr std::size_t FIRST_NAME_FROM_FULL_NAME = 14;
constexpr std::int64_t LAST_ANSI_EMULATION = 4;
// Line 9 counts minutes, unless its BBS is in the time-unit table.
constexpr std::int64_t COUNTS_PER_MINUTE = 1;
constexpr std::int64_t SECONDS_PER_MINUTE = 60;
// A remote caller's line is "the line" to the door, which the older drop files call COM1.
constexpr std::int16_t REMOTE_COM_PORT = 1;

// What the lines say, gathered before any of it is stored: the speed depends on line 1, the
// name on lines 6 and 7 together, the time's unit on line 4.
struct Door32Fields {
    std::int64_t comm_type = 0;
    std::int64_t handle = 0;
    std::int64_t baud = 0;
    std::string_view bbs_id;
    std::int64_t user_record_number = 0;
    std::string_view real_name;
    std::string_view alias;
    std::int64_t security_level = 0;
    std::string_view security_text;
    std::int64_t time_left = 0;
    std::int64_t emulation = 0;
    std::string_view node;
};

platform::ProcessState<std::optional<Door32Line>> recorded_line_state { platform::ResetStage::session };
std::optional<Door32Line>& recorded_line = recorded_line_state.get();

// Text fields end at a zero, as the record's fields do.
std::string_view field_text(std::string_view line, std::size_t width)
{
    std::string_view text = width == 0 ? line : line.substr(0, width);
    return text.substr(0, text.find('\0'));
}

bool is_blank(std::string_view text)
{
    return std::all_of(
        text.begin(), text.end(), [](char character) { return character == ' ' || character == '\t'; });
}

char upper_case(char character)
{
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view start)
{
    return text.size() >= start.size()
        && std::equal(start.begin(), start.end(), text.begin(),
            [](char wanted, char character) { return upper_case(character) == wanted; });
}

Door32Fields gather_fields(const DropFileLines& file)
{
    Door32Fields fields;
    for (const Door32LineRule& rule : DOOR32_SYS_LINES) {
        const std::string_view line = file.line(rule.line);
        switch (rule.read) {
        case Door32Read::COMM_TYPE:
            fields.comm_type = leading_number(line, rule.width);
            break;
        case Door32Read::HANDLE:
            fields.handle = leading_number(line, rule.width);
            break;
        case Door32Read::BAUD:
            fields.baud = leading_number(line, rule.width);
            break;
        case Door32Read::BBS_ID:
            fields.bbs_id = field_text(line, rule.width);
            break;
        case Door32Read::USER_RECORD_NUMBER:
            fields.user_record_number = leading_number(line, rule.width);
            break;
        case Door32Read::REAL_NAME:
            fields.real_name = field_text(line, rule.width);
            break;
        case Door32Read::ALIAS:
            fields.alias = field_text(line, rule.width);
            break;
        case Door32Read::SECURITY:
            fields.security_level = leading_number(line, rule.width);
            fields.security_text = field_text(line, rule.width);
            break;
        case Door32Read::TIME_LEFT:
            fields.time_left = leading_number(line, rule.width);
            break;
        case Door32Read::EMULATION:
            fields.emulation = leading_number(line, rule.width);
            break;
        case Door32Read::NODE:
            fields.node = field_text(line, rule.width);
            break;
        }
    }
    return fields;
}

// Minutes, whatever unit the BBS that wrote the file counts in.
std::int16_t minutes_granted_from(const Door32Fields& fields)
{
    std::string_view bbs_id = fields.bbs_id;
    bbs_id.remove_prefix(std::min(bbs_id.find_first_not_of(" \t"), bbs_id.size()));
    std::int64_t counts_per_minute = COUNTS_PER_MINUTE;
    for (const TimeLeftUnit& unit : TIME_LEFT_UNITS) {
        if (starts_with_ignoring_case(bbs_id, unit.bbs_id_start))
            counts_per_minute = SECONDS_PER_MINUTE / unit.seconds_per_count;
    }
    return clamp_minutes(fields.time_left / counts_per_minute);
}

Door32Line line_of(const Door32Fields& fields)
{
    Door32Line line;
    line.comm_type = static_cast<int>(std::clamp<std::int64_t>(fields.comm_type, INT_MIN, INT_MAX));
    // No descriptor is negative: -1 and anything like it mean "none".
    line.handle = fields.handle < 0 || fields.handle > INT_MAX ? -1 : static_cast<int>(fields.handle);
    line.baud_text = std::to_string(fields.baud);
    return line;
}

void store_fields(const Door32Fields& fields, const Door32Line& line, DOOR_INFO& info)
{
    info.screen_display = true;
    info.write_back = false;
    info.pcboard_older_layout = false;

    if (line.comm_type == DOOR32_COMM_LOCAL) {
        info.com_port = 0;
        info.connect_speed = "Local";
    } else {
        info.com_port = REMOTE_COM_PORT;
        info.connect_speed = line.baud_text.view();
        info.dte_rate = line.baud_text.view();
    }

    // The real name, as DOOR.SYS gives it, so that a caller keeps one name in the door's
    // records whichever file the BBS writes; the alias stands in where the BBS keeps no real
    // name.
    info.caller_name = is_blank(fields.real_name) ? fields.alias : fields.real_name;
    const std::string_view name = info.caller_name.view();
    info.caller_first_name = name.substr(0, name.find(' ')).substr(0, FIRST_NAME_FROM_FULL_NAME);

    // Record numbers and security levels are 16 and 8 bits in the door's record, as in the
    // other drop files.
    info.user_record_number = static_cast<std::uint16_t>(fields.user_record_number & 0xFFFF);
    info.security_level = static_cast<std::uint8_t>(fields.security_level & 0xFF);
    info.security_text = fields.security_text;
    info.minutes_granted = minutes_granted_from(fields);
    info.colour = fields.emulation >= 1 && fields.emulation <= LAST_ANSI_EMULATION ? 1 : 0;
    // A file without a node leaves the three spaces that stand for none.
    if (!fields.node.empty())
        info.node_text = fields.node;
}

} // namespace

Door32Line read_door32_sys_text(std::string_view text, DOOR_INFO& info)
{
    const Door32Fields fields = gather_fields(cut_drop_file_lines(text));
    const Door32Line line = line_of(fields);
    store_fields(fields, line, info);
    return line;
}

int READ_DOOR32_SYS(const std::string& path)
{
    auto& info = door_info;
    info.drop_kind = DK_DOOR32_SYS;
    recorded_line.reset();
    std::string text;
    if (int result = read_text_drop_file_bytes(path, MOST_BYTES_READ, text); result != 0)
        return result;
    recorded_line = read_door32_sys_text(text, info);
    info.logon_time = std::string_view(NOW_TEXT()).substr(0, 5);
    return 0;
}

std::optional<Door32Line> door32_line()
{
    if (door_info.drop_kind != DK_DOOR32_SYS)
        return std::nullopt;
    return recorded_line;
}

} // namespace door
