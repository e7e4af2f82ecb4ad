// The sysop's check's texts on the way to a terminal: file texts shown as the status line shows
// them, and no control character, in whatever encoding, left in a line.
#include "core/check_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CheckText, FileTextsShowAsTheStatusLineShowsThem)
{
    EXPECT_EQ(core::shown_from_file("Test Caller"), "Test Caller");
    EXPECT_EQ(core::shown_from_file("\x1b[2J\x07\x7f"), "?[2J?⌂");
    EXPECT_EQ(core::shown_from_file("\x9b\x9d\xc9\xcd"), "¢¥╔═") << "CP437, never a C1 control";
}

TEST(CheckText, NoControlCharacterReachesTheTerminal)
{
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        { "caller: \"Zoë\" ╔═╗", "caller: \"Zoë\" ╔═╗" },
        { "path \x1b]0;x\x07 end", "path ?]0;x? end" },
        { "DEL \x7f", "DEL ?" },
        { "C1 as UTF-8 \xc2\x9b"
          "2J",
            "C1 as UTF-8 ?2J" },
        { "a bare C1 \x9b"
          "2J",
            "a bare C1 ?2J" },
        { "cut short \xe2\x95 then", "cut short ? then" },
        { "cut at the end \xe2", "cut at the end ?" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::terminal_safe(c.line), c.shown) << c.line;
}

} // namespace
