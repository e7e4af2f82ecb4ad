// The colour sequences built from the PC's colour names, and the pieces they are joined from.
#include "platform/ansi_sequences.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace platform::ansi;

TEST(AnsiSequences, ColourSequencesNameThePcColoursInAnsiOrder)
{
    struct Case {
        std::string_view built;
        std::string_view bytes;
    };
    // clang-format off
    const Case cases[] = {
        { sgr<RESET>,                                                            "\x1b[0m" },
        // PC blue is ANSI 4 and PC red ANSI 1; cyan and brown swap the same way.
        { sgr<foreground(COLOUR_BLUE), background(COLOUR_RED)>,                  "\x1b[34;41m" },
        { sgr<foreground(COLOUR_CYAN), background(COLOUR_BROWN)>,                "\x1b[36;43m" },
        { sgr<BOLD, BLINK, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>, "\x1b[1;5;37;40m" },
        { sgr<RESET, foreground(COLOUR_MAGENTA), background(COLOUR_GREEN)>,      "\x1b[0;35;42m" },
        { joined<sgr<background(COLOUR_BLACK)>, sgr<BOLD, foreground(COLOUR_GREEN)>>, "\x1b[40m\x1b[1;32m" },
        { ERASE_DISPLAY_AND_HOME,                                                "\x1b[2J\x1b[H" },
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.bytes);
    EXPECT_EQ(cursor_position(25, 1), "\x1b[25;1H");
    EXPECT_EQ(cursor_position(9, 80), "\x1b[9;80H");
}

} // namespace
