// Telling the drop-file kinds apart by their shape: the files BBSes write, each with CR LF and
// with LF alone, and texts that only look alike.
#include "door/drop_file_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using door::DropFileShape;

// Every line gets an end, the last one too, so an empty list gives "" and a list whose last entry
// is "" ends in one extra bare line end.
std::string joined(const std::vector<std::string>& lines, const std::string& end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// The cases below edit copies by position: index 0 is the comm type, 1 the handle and 2 the speed.
// Moving a line here would make them test something else.
const std::vector<std::string> DOOR32_SYS
    = { "2", "5", "38400", "Some BBS 1.0", "1", "Jane Public", "Janie", "100", "60", "1", "3" };

TEST(DropFileShape, EachKindIsToldByItsLinesWhateverTheLineEnds)
{
    std::vector<std::string> door32_with_blank_end = DOOR32_SYS;
    door32_with_blank_end.push_back("");
    std::vector<std::string> door32_local = DOOR32_SYS;
    door32_local[0] = "0";
    door32_local[1] = "-1";
    std::vector<std::string> door32_too_long = DOOR32_SYS;
    // Keeps the eleven good lines and adds nine "x" lines, so the length alone sets this text
    // apart from the DOOR32.SYS cases.
    door32_too_long.resize(20, "x");
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        DropFileShape shape;
    };
    const Case cases[] = {
        { "nothing at all", {}, DropFileShape::EMPTY },
        { "blank lines", { "", "  ", "" }, DropFileShape::EMPTY },
        { "DOOR.SYS", { "COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "Test Caller" },
            DropFileShape::DOOR_SYS },
        { "DOOR.SYS at the console, no colon", { "COM0", "0" }, DropFileShape::DOOR_SYS },
        { "DOOR32.SYS", DOOR32_SYS, DropFileShape::DOOR32_SYS },
        { "DOOR32.SYS with an empty last line", door32_with_blank_end, DropFileShape::DOOR32_SYS },
        { "DOOR32.SYS, local, handle -1", door32_local, DropFileShape::DOOR32_SYS },
        { "comm type 3 is no DOOR32.SYS", { "3", "5", "38400" }, DropFileShape::UNKNOWN },
        { "a speed that is no number", { "2", "5", "fast" }, DropFileShape::UNKNOWN },
        { "twenty lines are not DOOR32.SYS", door32_too_long, DropFileShape::UNKNOWN },
        { "COM12: is no port line", { "COM12:", "2400" }, DropFileShape::UNKNOWN },
        { "a caller's name first", { "Jane Public", "60" }, DropFileShape::UNKNOWN },
    };
    for (const Case& c : cases) {
        // A std::string rather than a const char*, so that end == "\n" in the trace below compares
        // characters and not pointers.
        for (const std::string end : { "\r\n", "\n" }) {
            SCOPED_TRACE(std::string(c.what) + (end == "\n" ? ", LF" : ", CR LF"));
            EXPECT_EQ(door::drop_file_shape(joined(c.lines, end)), c.shape);
        }
    }
    // joined() ends each line, so a text that stops right after its first line has to be written
    // out here.
    EXPECT_EQ(door::drop_file_shape("COM1:"), DropFileShape::DOOR_SYS) << "no line end at all";
}

} // namespace
