// The machine screen: the whole cabinet in one stream, and the small operations that rewrite
// the panel values and light the DEAL and HOLD buttons.
#include "machine/machine_screen.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_info.h"
#include "door/door_printf.h"
#include "door/screen_colour.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "machine/bankroll.h"
#include "machine/machine_art.h"
#include "platform/ansi_sequences.h"

namespace machine {

namespace {

using namespace platform::ansi;

// Only the background back to black: a panel value leaves the foreground as it was.
// Attributes off on black: how the whole machine and each button's words end.

constexpr ScreenColour PANEL_VALUE_COLOUR {
    sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_GREEN)>,
    sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>
};

// A lit button blinks; an unlit one shows in the colours the whole machine drew it in.
struct ButtonColours {
    ScreenColour lit;
    ScreenColour unlit;
};
constexpr ButtonColours DEAL_COLOURS {
    { sgr<BOLD, BLINK, foreground(COLOUR_BROWN), background(COLOUR_RED)>,
        sgr<BOLD, BLINK, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> },
    { sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_RED)>,
        sgr<RESET, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> }
};
constexpr ButtonColours HOLD_COLOURS {
    { sgr<BOLD, BLINK, foreground(COLOUR_BROWN), background(COLOUR_BLUE)>,
        sgr<BOLD, BLINK, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> },
    { sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLUE)>,
        sgr<RESET, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> }
};

constexpr int PANEL_ROW = 18;
constexpr int BANKROLL_COLUMN = 9;
constexpr int DEPOSITED_COLUMN = 26;
constexpr int CREDITS_FIRST_COLUMN = 37;
constexpr std::string_view BLANK_PANEL_FIELD = "        ";

// The credits stand further left as they grow, so that small sums sit in the middle of the box.
struct CreditsPlace {
    std::int32_t below;
    int column;
};
constexpr CreditsPlace CREDITS_PLACES[] = {
    { 100, 40 },
    { 10'000, 39 },
    { 1'000'000, 38 },
};

constexpr int DEAL_WORDS_ROW = 17;
constexpr int DEAL_WORDS_COLUMN = 65;
constexpr std::string_view DEAL_WORDS = "D E A L";
constexpr int HOLD_WORDS_ROW = 13;
constexpr int HOLD_WORDS_FIRST_COLUMN = 9;
constexpr std::string_view HOLD_WORDS = "H O L D";

void park_cursor()
{
    door::MOVE_CURSOR(PARKED_ROW, PARKED_COLUMN);
}

// The picture with each region's colour sequence in front of the cell where the region begins
// in reading order. The caller's terminal wraps after column 80, so the stream needs neither
// line ends nor cursor moves.
std::string machine_stream()
{
    std::string stream;
    stream.reserve(MACHINE_CELLS * 2);
    const std::string_view picture = MACHINE_PICTURE.view();
    std::string_view last_sequence;
    for (std::size_t cell = 0; cell < MACHINE_CELLS; ++cell) {
        const std::string_view sequence
            = in_callers_form(machine_region_colour(MACHINE_REGIONS[cell])->colour);
        if (sequence != last_sequence) {
            stream += sequence;
            last_sequence = sequence;
        }
        stream += picture[cell];
    }
    stream += door::LEAVING_COLOUR;
    return stream;
}

int credits_column(std::int32_t credits)
{
    for (const CreditsPlace& place : CREDITS_PLACES) {
        if (credits < place.below)
            return place.column;
    }
    return CREDITS_FIRST_COLUMN;
}

void draw_button_words(const ButtonColours& colours, int lit, int row, int column, std::string_view words)
{
    door::SEND_ANSI_TEXT(in_callers_form(lit != 0 ? colours.lit : colours.unlit));
    door::MOVE_CURSOR(row, column);
    door::SEND_ANSI_TEXT(words);
    door::SEND_ANSI_TEXT(door::LEAVING_COLOUR);
    park_cursor();
}

} // namespace

void DRAW_MACHINE()
{
    door::end_session_if_ended();
    door::CLEAR_SCREEN();
    door::SEND_ANSI_TEXT(machine_stream());
}

void DRAW_BANKROLL()
{
    door::end_session_if_ended();
    door::MOVE_CURSOR(PANEL_ROW, BANKROLL_COLUMN);
    door::SEND_ANSI_TEXT(in_callers_form(PANEL_VALUE_COLOUR));
    door::SEND_ANSI_TEXT(BLANK_PANEL_FIELD);
    door::MOVE_CURSOR(PANEL_ROW, BANKROLL_COLUMN);
    door::DOOR_PRINTF("%d", static_cast<int>(session_bankroll));
    door::SEND_ANSI_TEXT(door::BLACK_BACKGROUND);
    park_cursor();
}

void DRAW_DEPOSITED(int count)
{
    door::end_session_if_ended();
    door::MOVE_CURSOR(PANEL_ROW, DEPOSITED_COLUMN);
    door::SEND_ANSI_TEXT(in_callers_form(PANEL_VALUE_COLOUR));
    door::DOOR_PRINTF("%d", count);
    door::SEND_ANSI_TEXT(door::BLACK_BACKGROUND);
    park_cursor();
}

void DRAW_CREDITS(std::int32_t credits)
{
    door::end_session_if_ended();
    door::SEND_ANSI_TEXT(in_callers_form(PANEL_VALUE_COLOUR));
    door::MOVE_CURSOR(PANEL_ROW, CREDITS_FIRST_COLUMN);
    door::SEND_ANSI_TEXT(BLANK_PANEL_FIELD);
    door::MOVE_CURSOR(PANEL_ROW, credits_column(credits));
    door::DOOR_PRINTF("%d", static_cast<int>(credits));
    door::SEND_ANSI_TEXT(door::BLACK_BACKGROUND);
    park_cursor();
}

void DRAW_DEAL_BUTTON(int lit)
{
    door::end_session_if_ended();
    draw_button_words(DEAL_COLOURS, lit, DEAL_WORDS_ROW, DEAL_WORDS_COLUMN, DEAL_WORDS);
}

void DRAW_HOLD_BUTTON(int held, int button)
{
    door::end_session_if_ended();
    const int column = HOLD_WORDS_FIRST_COLUMN + WINDOW_SPACING * (button - 1);
    draw_button_words(HOLD_COLOURS, held, HOLD_WORDS_ROW, column, HOLD_WORDS);
}

} // namespace machine
