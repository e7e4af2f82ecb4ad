// Reading DOOR.SYS before the door opens.
#include "core/door_sys_preload.h"

#include "core/dos_text_reader.h"
#include "door/door_info.h"
#include "door/drop_file_shape.h"
#include "platform/file_facts.h"

#include <cstdint>
#include <optional>
#include <string>

namespace core {

namespace {

// Turns the numbered lines of a DOOR.SYS into the caller's fields of the door record and judges
// whether they describe a caller. read_door_sys_preload opens the text, turns away a DOOR32.SYS by
// its shape, passes the reader to read_door_sys_lines and reports an outcome without ending the
// run. READ_NEW_DOOR_SYS does this for the shared door_info and acts on the outcome. It takes the
// path from game_cfg, so the configuration has to be read before it.
constexpr std::size_t LINES_READ = 21;
// Some BBSes write "unlimited" as a huge count: it is clamped, not wrapped negative.
constexpr std::int32_t MOST_MINUTES = 32767;
constexpr std::int32_t FEWEST_MINUTES = -32768;

// Takes off one line feed at most. A line cut by the read limit has none and comes back whole.
std::string without_line_feed(std::string line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// A name made only of blanks and line ends counts as no name.
bool has_visible_character(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// A number as the standard conversion reads it: blanks, a sign, then at least one digit.
bool starts_with_number(std::string_view text)
{
    // decimal_number gives 0 for text without digits, so this test is what tells a real "0" from a
    // blank line. "-5" passes, while "+" and "abc" do not.
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    std::size_t digit = start;
    if (text[digit] == '+' || text[digit] == '-')
        ++digit;
    return digit < text.size() && text[digit] >= '0' && text[digit] <= '9';
}

} // namespace

DoorSysPreload read_door_sys_preload(const char* path, door::DOOR_INFO& info)
{
    DoorSysPreload preload;
    DosTextReader reader;
    const TextFileStatus status = reader.open(path, LINES_READ);
    if (status != TextFileStatus::OK) {
        preload.outcome = status == TextFileStatus::MISSING ? DoorSysPreloadOutcome::MISSING
                                                            : DoorSysPreloadOutcome::UNREADABLE;
        preload.problem = platform::unreadable_file_reason(path);
        if (preload.problem.empty())
            preload.problem = "cannot be read";
        return preload;
    }
    preload.shape = door::drop_file_shape(reader.text());
    // A DOOR32.SYS read as DOOR.SYS would play a caller named by its emulation line, on a
    // session the door takes for local; an empty file would play a nameless caller into the
    // records. Neither describes a caller, so neither is played.
    if (preload.shape == door::DropFileShape::DOOR32_SYS) {
        preload.outcome = DoorSysPreloadOutcome::OTHER_KIND;
        return preload;
    }
    preload.reading = read_door_sys_lines(reader, info);
    if (!preload.reading.describes_a_caller())
        preload.outcome = DoorSysPreloadOutcome::NO_CALLER;
    return preload;
}

DoorSysReading read_door_sys_lines(DosTextReader& reader, door::DOOR_INFO& info)
{
    DoorSysReading reading;
    // The count is of reads, not of file lines: a line of 80 characters or more before its line
    // feed takes two numbers and moves the later ones along.
    for (std::size_t number = 1; number <= LINES_READ; ++number) {
        std::optional<std::string> read = reader.next_read();
        if (!read)
            break; // a short file leaves the fields of its missing lines as they were
        std::string line = std::move(*read);
        switch (number) {
        case 1:
            // The digit is the fourth character, so "COM1:" gives 1 and "COM0:" gives 0. A shorter
            // line or another digit leaves com_port as it was.
            if (line.size() >= 4 && line[3] >= '0' && line[3] <= '2')
                info.com_port = static_cast<std::int16_t>(line[3] - '0');
            break;
        case 2: {
            std::string speed = without_line_feed(line);
            info.dte_rate = speed;
            // Depends on case 1 having set com_port already: port 0 shows "Local" whatever speed
            // the file states, while dte_rate keeps the stated one.
            info.connect_speed = info.com_port == 0 ? std::string("Local") : speed;
            break;
        }
        case 4:
            info.node_text = without_line_feed(line);
            break;
        case 10:
            info.caller_name = without_line_feed(line);
            reading.caller_named = has_visible_character(info.caller_name.view());
            break;
        case 11:
            info.caller_city = without_line_feed(line);
            break;
        case 15:
            // The number keeps its low eight bits, so 300 is stored as 44. The text beside it is
            // taken from the line itself, not from the reduced number.
            info.security_level = static_cast<std::uint8_t>(decimal_number(line) & 0xFF);
            info.security_text = without_line_feed(line);
            break;
        case 19: {
            std::int32_t minutes = decimal_number(line);
            // Clamping has to come before the 16-bit cast below: 99999 is stored as 32767, where
            // the cast alone would give -31073.
            if (minutes > MOST_MINUTES)
                minutes = MOST_MINUTES;
            if (minutes < FEWEST_MINUTES)
                minutes = FEWEST_MINUTES;
            info.minutes_granted = static_cast<std::int16_t>(minutes);
            // Judged from the text, because a caller with 0 minutes left has still been given a
            // time.
            reading.time_left_given = starts_with_number(line);
            break;
        }
        case 20:
            // Only a capital G in the first column turns colour on; an empty line or any other
            // letter turns it off.
            info.colour = !line.empty() && line[0] == 'G' ? 1 : 0;
            break;
        default:
            break;
        }
    }
    return reading;
}

} // namespace core
