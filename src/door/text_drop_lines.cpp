// Cutting a line-based drop file into lines and storing what its table's rows read from them.
#include "door/text_drop_lines.h"

#include "door/door_info.h"

#include <string>

namespace door {

namespace {

constexpr char CTRL_Z = 26;
constexpr std::size_t FIRST_NAME_FROM_FULL_NAME = 14;

// The speeds of CALLINFO.BBS's speed codes 0 to 5, in code order. Code 6, for 38400, is
// what some BBSes on Linux write for a fast line.
constexpr std::string_view SPEED_CODE_TEXTS[] = { "2400", "300", "1200", "9600", "19200", "Local", "38400" };
constexpr char LOCAL_SPEED_CODE = '5';

// Text fields end at a zero, as the record's fields do; a NUL inside a line ends the text.
std::string_view field_text(std::string_view line, std::size_t width)
{
    std::string_view text = line.substr(0, width);
    return text.substr(0, text.find('\0'));
}

unsigned first_character(std::string_view line)
{
    return static_cast<unsigned char>(line[0]);
}

// An empty line has no character whose bit could be set: the flag is off.
bool low_bit_flag(std::string_view line)
{
    return !line.empty() && (first_character(line) & 1u) != 0;
}

void store_text(DOOR_INFO& info, LineField field, std::string_view text)
{
    switch (field) {
    case LineField::CONNECT_SPEED:
        info.connect_speed = text;
        break;
    case LineField::NODE_TEXT:
        info.node_text = text;
        break;
    case LineField::DTE_RATE:
        info.dte_rate = text;
        break;
    case LineField::CALLER_FIRST_NAME:
        info.caller_first_name = text;
        break;
    case LineField::CALLER_CITY:
        info.caller_city = text;
        break;
    default:
        break;
    }
}

void store_number(DOOR_INFO& info, LineField field, std::int64_t number)
{
    switch (field) {
    case LineField::MINUTES_GRANTED:
        info.minutes_granted = clamp_minutes(number);
        break;
    case LineField::USER_RECORD_NUMBER:
        // The record number is a 16-bit word in the BBS's own files too.
        info.user_record_number = static_cast<std::uint16_t>(number & 0xFFFF);
        break;
    default:
        break;
    }
}

void store_flag(DOOR_INFO& info, LineField field, bool on)
{
    switch (field) {
    case LineField::SCREEN_DISPLAY:
        info.screen_display = on;
        break;
    case LineField::PRINTER_ON:
        info.printer_on = on;
        break;
    case LineField::PAGE_BELL:
        info.page_bell = on;
        break;
    case LineField::CALLER_ALARM:
        info.caller_alarm = on;
        break;
    case LineField::ERROR_CORRECTING:
        info.error_correcting = on;
        break;
    default:
        break;
    }
}

// True when the line is COM0. A line too short to hold the digit leaves the port alone.
bool read_com_line(DOOR_INFO& info, std::string_view line)
{
    constexpr std::size_t DIGIT = 3;
    if (line.size() <= DIGIT)
        return false;
    info.com_port
        = static_cast<std::int16_t>(static_cast<int>(static_cast<unsigned char>(line[DIGIT])) - '0');
    return line[DIGIT] == '0';
}

void read_speed_code(DOOR_INFO& info, std::string_view line)
{
    // A code outside the table leaves the speed empty; without an "L" in it the door then
    // treats the caller as remote.
    if (line.empty() || line[0] < '0' || line[0] > '0' + static_cast<int>(std::size(SPEED_CODE_TEXTS)) - 1)
        return;
    info.connect_speed = SPEED_CODE_TEXTS[static_cast<std::size_t>(line[0] - '0')];
    if (line[0] == LOCAL_SPEED_CODE)
        info.com_port = 0;
}

// Returns true when the next line is to be passed over.
bool read_line(DOOR_INFO& info, const DropFileLines& file, const LineRule& rule, std::size_t number)
{
    const std::string_view line = file.line(number);
    switch (rule.read) {
    case LineRead::TEXT:
        store_text(info, rule.field, field_text(line, rule.width));
        break;
    case LineRead::NUMBER:
        store_number(info, rule.field, leading_number(line, rule.width));
        break;
    case LineRead::FLAG:
        store_flag(info, rule.field, low_bit_flag(line));
        break;
    case LineRead::COM_LINE:
        read_com_line(info, line);
        break;
    case LineRead::COM_LINE_OR_LOCAL:
    case LineRead::COM_LINE_OR_LOCAL_SKIPPING_NEXT:
        if (read_com_line(info, line)) {
            info.connect_speed = "Local";
            return rule.read == LineRead::COM_LINE_OR_LOCAL_SKIPPING_NEXT;
        }
        break;
    case LineRead::SECURITY:
        info.security_level = static_cast<std::uint8_t>(leading_number(line, rule.width) & 0xFF);
        info.security_text = field_text(line, rule.width);
        break;
    case LineRead::FULL_NAME: {
        info.caller_name = field_text(line, rule.width);
        const std::string_view name = info.caller_name.view();
        info.caller_first_name = name.substr(0, name.find(' ')).substr(0, FIRST_NAME_FROM_FULL_NAME);
        break;
    }
    case LineRead::GRAPHICS_LETTERS:
        info.colour = line.size() >= 2 && (static_cast<unsigned char>(line[1]) & 1u) == 0 ? 1 : 0;
        break;
    case LineRead::SPEED_CODE:
        read_speed_code(info, line);
        break;
    case LineRead::COLOUR_WORD:
        // Bit 1 of (first letter - "M"): C of COLOR gives 1, M of MONO gives 0.
        info.colour = !line.empty() && ((static_cast<int>(first_character(line)) - 'M') & 2) != 0 ? 1 : 0;
        break;
    case LineRead::LOCAL_LETTER:
        if (!line.empty() && line[0] == 'L')
            info.connect_speed = "Local";
        break;
    case LineRead::LAST_NAME: {
        std::string name(field_text(file.line(number - 1), std::string_view::npos));
        name += ' ';
        name += field_text(line, std::string_view::npos);
        info.caller_name = name;
        break;
    }
    case LineRead::GRAPHICS_NUMBER:
        info.colour = (leading_number(line, rule.width) & 2) != 0 ? 1 : 0;
        break;
    case LineRead::NOT_USED:
    case LineRead::STOP_AT_LINE_ENDS:
        break;
    }
    return false;
}

} // namespace

DropFileLines cut_drop_file_lines(std::string_view text)
{
    text = text.substr(0, text.find(CTRL_Z));
    DropFileLines file;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
        std::size_t end = at > start && text[at - 1] == '\r' ? at - 1 : at;
        file.lines.push_back(text.substr(start, end - start));
        ++file.line_ends;
        start = at + 1;
    }
    if (start < text.size())
        file.lines.push_back(text.substr(start));
    return file;
}

void read_drop_file_lines(const DropFileLines& file, std::span<const LineRule> rules, DOOR_INFO& info)
{
    std::size_t passed_over_line = 0;
    for (const LineRule& rule : rules) {
        if (rule.read == LineRead::STOP_AT_LINE_ENDS) {
            if (file.line_ends == rule.first_line)
                return;
            continue;
        }
        for (std::size_t number = rule.first_line; number <= rule.last_line; ++number) {
            if (number == passed_over_line)
                continue;
            if (read_line(info, file, rule, number))
                passed_over_line = number + 1;
        }
    }
}

std::int64_t leading_number(std::string_view text, std::size_t width)
{
    if (width != 0)
        text = text.substr(0, width);
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    // Unsigned arithmetic wraps without harm, so an absurdly long number is no fault.
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + static_cast<std::uint64_t>(text[at] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int64_t>(value);
}

std::int16_t clamp_minutes(std::int64_t minutes)
{
    if (minutes > INT16_MAX)
        return INT16_MAX;
    if (minutes < INT16_MIN)
        return INT16_MIN;
    return static_cast<std::int16_t>(minutes);
}

} // namespace door
