// The line-based drop files (DOOR.SYS, CALLINFO.BBS, DORINFOn.DEF, GENERIC.SYS): their text
// cut into lines, the ways a line is read, and the table rows that say which line goes where.
// Each kind's table lives in a header of its own and is walked by read_drop_file_lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace door {

struct DOOR_INFO;

// The text of a drop file as lines. A line ends at CR LF or at an LF alone: BBSes on Linux
// write either. A CR that no LF follows is an ordinary character, a Ctrl-Z ends the text, and
// text after the last line end is a last line of its own.
struct DropFileLines {
    std::vector<std::string_view> lines;
    std::size_t line_ends = 0;

    // Line `number`, counted from 1; a line past the end of the data reads as empty.
    std::string_view line(std::size_t number) const
    {
        return number >= 1 && number <= lines.size() ? lines[number - 1] : std::string_view {};
    }
};

// The lines view into `text`, which must outlive them.
DropFileLines cut_drop_file_lines(std::string_view text);

// How a line is read. Every kind but STOP_AT_LINE_ENDS consumes the lines of its row.
enum class LineRead : std::uint8_t {
    NOT_USED,
    TEXT, // the first `width` characters become the field
    NUMBER, // the first `width` characters (all of them for width 0) as a decimal number
    FLAG, // Y or N: the low bit of the line's one character
    // The letters COM and the port digit (a colon after it in some kinds): com_port := the
    // fourth character - "0". The variants say what COM0 does besides.
    COM_LINE,
    COM_LINE_OR_LOCAL, // COM0 makes the speed "Local"
    COM_LINE_OR_LOCAL_SKIPPING_NEXT, // the same, and the speed line after it is passed over
    SECURITY, // number 5 to security_level (low 8 bits) and text 5
    FULL_NAME, // text 25 to caller_name, then the first name from it
    GRAPHICS_LETTERS, // GR gives colour; NG and 7E (odd second letter) do not
    SPEED_CODE, // one character, 0 to 5 (6 too), naming the speed
    COLOUR_WORD, // COLOR or MONO
    LOCAL_LETTER, // an "L" first: the caller sits at the console
    LAST_NAME, // caller_name := the line before, a space, this line
    GRAPHICS_NUMBER, // colour := bit 1 of the number
    // Consumes nothing: reading stops here when the file has exactly as many line ends as
    // the lines read so far (first_line).
    STOP_AT_LINE_ENDS,
};

// Where TEXT, NUMBER and FLAG rows store what they read.
enum class LineField : std::uint8_t {
    NONE,
    CONNECT_SPEED,
    NODE_TEXT,
    DTE_RATE,
    CALLER_FIRST_NAME,
    CALLER_CITY,
    SCREEN_DISPLAY,
    PRINTER_ON,
    PAGE_BELL,
    CALLER_ALARM,
    ERROR_CORRECTING,
    MINUTES_GRANTED,
    USER_RECORD_NUMBER,
};

// One row of a kind's table: lines first_line to last_line, read alike.
struct LineRule {
    std::uint8_t first_line;
    std::uint8_t last_line;
    LineRead read;
    std::uint8_t width = 0;
    LineField field = LineField::NONE;
};

// True when the rows cover lines 1, 2, 3 ... in order without a gap, each stop row after the
// line it counts: checked at compile time against each table.
consteval bool lines_in_order(std::span<const LineRule> rules)
{
    std::size_t next_line = 1;
    for (const LineRule& rule : rules) {
        if (rule.read == LineRead::STOP_AT_LINE_ENDS) {
            if (rule.first_line + 1u != next_line || rule.last_line != rule.first_line)
                return false;
            continue;
        }
        if (rule.first_line != next_line || rule.last_line < rule.first_line)
            return false;
        next_line = rule.last_line + 1u;
    }
    return true;
}

// Walks the rows in order and stores what each line gives.
void read_drop_file_lines(const DropFileLines& file, std::span<const LineRule> rules, DOOR_INFO& info);

// The decimal number at the start of `text` (at most `width` characters; all for width 0):
// leading blanks and a sign are allowed, reading stops at the first other character, and no
// digits read as 0. Past the digits a 64-bit count holds, the low bits stay right.
std::int64_t leading_number(std::string_view text, std::size_t width);

// Minutes are 16-bit: a count beyond that range is held at its end, not wrapped.
std::int16_t clamp_minutes(std::int64_t minutes);

} // namespace door
