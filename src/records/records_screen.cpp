// The records screen.
#include "records/records_screen.h"

#include "door/door_info.h"
#include "door/key_input.h"
#include "door/screen_colour.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "platform/ansi_sequences.h"
#include "platform/cp437.h"

#include <string_view>

namespace records {

using namespace platform::literals;

namespace {

using namespace platform::ansi;

using door::ScreenColour;

// Each colour holds two sequences, and a drawing step sends what door::in_callers_form makes of
// them. A colour stays in force until the next one is sent, so every part of the screen sends its
// own before its text.
constexpr ScreenColour TITLE_COLOUR { sgr<BOLD, foreground(COLOUR_GREEN), background(COLOUR_BLACK)>,
    sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> };
constexpr ScreenColour BOX_COLOUR { sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>,
    sgr<RESET, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> };
constexpr ScreenColour ENTRY_COLOUR { sgr<BOLD, foreground(COLOUR_CYAN), background(COLOUR_BLACK)>,
    sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> };
constexpr ScreenColour PROMPT_COLOUR { sgr<BOLD, foreground(COLOUR_GREEN), background(COLOUR_BLACK)>,
    sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> };

constexpr int TITLE_TOP_ROW = 1;
constexpr int TITLE_COLUMN = 9;
constexpr int TITLE_RIGHT_COLUMN = 71;
constexpr auto TITLE_ROWS = std::array {
    "╥  ╥ ╔══╗ ╔══╗ ╥    ╔══╗ ╔╗ ╥ ╔══╕     ╔══╗ ╔══╗ ╥ ╔╝ ╔══╕ ╔══╗"_cp437,
    "╚╗╔╝ ║  ║ ╠═╦╝ ║    ╟──╢ ║╚╗║ ╟─       ╠══╝ ║  ║ ╠═╣  ╟─   ╠═╦╝"_cp437,
    " ╚╝  ╚══╝ ╨ ╚═ ╚══╛ ╨  ╨ ╨ ╚╝ ╚══╛     ╨    ╚══╝ ╨ ╚╗ ╚══╛ ╨ ╚═"_cp437,
};
// The array takes one element type from its literals, so title rows of unequal width would not
// compile; this ties that common width to the columns, 71 - 9 + 1 = 63. It is counted after the
// conversion to code page 437, where one byte is one column.
static_assert(decltype(TITLE_ROWS)::value_type::size() == TITLE_RIGHT_COLUMN - TITLE_COLUMN + 1);

constexpr int BOX_LEFT_COLUMN = 8;
constexpr int BOX_RIGHT_COLUMN = 72;
// The columns between the two sides: 72 - 8 - 1 = 63, which makes a whole box row 65 wide.
constexpr std::size_t BOX_INSIDE_WIDTH = BOX_RIGHT_COLUMN - BOX_LEFT_COLUMN - 1;

constexpr auto TOP_LEFT = "╒"_cp437;
constexpr auto TOP_RIGHT = "╕"_cp437;
constexpr auto BOTTOM_LEFT = "╘"_cp437;
constexpr auto BOTTOM_RIGHT = "╛"_cp437;
constexpr auto DOUBLE_LINE = "═"_cp437;
constexpr auto SIDE = "│"_cp437;

struct RecordsBox {
    std::string_view label;
    int top_row;
};

// The order matters, as records_entries pairs its texts with these boxes by index. A box takes
// three rows from its top_row, so steps of four leave one blank row between boxes, and the last
// box ends on row 19, clear of the prompt.
constexpr RecordsBox BOXES[] = {
    { "LAST ROYAL FLUSH", 5 },
    { "LAST STRAIGHT FLUSH", 9 },
    { "LAST FOUR-OF-A-KIND", 13 },
    { "HIGHEST BANKROLL (SINGLE GAMING SESSION)", 17 },
};

constexpr int PROMPT_ROW = 22;
// The prompt's 31 characters are centred as the entries are: (81 - 31) / 2 = 25.
constexpr int PROMPT_COLUMN = 25;
constexpr std::string_view PROMPT = "<  PRESS ANY KEY TO CONTINUE  >";

// The fill is unsigned, so a label may have at most 62 characters. The 16 of LAST ROYAL FLUSH
// leave a fill of 46, and 1 + 1 + 16 + 46 + 1 gives the same 65 columns as the rows below it.
std::string top_row_of(std::string_view label)
{
    // "╒═", the label, then "═" up to the column before the corner.
    const std::size_t fill = BOX_INSIDE_WIDTH - 1 - label.size();
    return std::string(TOP_LEFT.view()) + std::string(DOUBLE_LINE.view()) + std::string(label)
        + door::repeated(DOUBLE_LINE.view(), fill) + std::string(TOP_RIGHT.view());
}

// A text of the record as the screen may show it: no longer than its field holds, and with
// no control character that could reach the caller's terminal as one.
std::string shown(const SCORE_RECORDS& record, std::string SCORE_RECORDS::*text)
{
    // The width is looked up by comparing member pointers, so callers name only the member. One
    // byte of the width belongs to the terminator, hence the cut at width - 1.
    for (const ScoreField& field : SCORE_FIELDS) {
        if (field.text == text)
            return door::shown_safely(std::string_view(record.*text).substr(0, field.width - 1));
    }
    return {};
}

// The name is tested after shown has cut it, and the case must match. A name that only starts with
// the marker loses its date too, but is itself shown in full.
std::string hand_entry(
    const SCORE_RECORDS& record, std::string SCORE_RECORDS::*name, std::string SCORE_RECORDS::*date)
{
    std::string text = shown(record, name);
    // A name that begins with NONE stands for "nobody yet", and has no date to show.
    if (text.compare(0, NO_ENTRY.size(), NO_ENTRY) != 0)
        text += " on " + shown(record, date);
    return text;
}

void draw_title()
{
    door::SEND_ANSI_TEXT(door::in_callers_form(TITLE_COLOUR));
    for (std::size_t row = 0; row < TITLE_ROWS.size(); ++row) {
        door::MOVE_CURSOR(TITLE_TOP_ROW + static_cast<int>(row), TITLE_COLUMN);
        door::SEND_ANSI_TEXT(TITLE_ROWS[row].view());
    }
}

void draw_boxes()
{
    door::SEND_ANSI_TEXT(door::in_callers_form(BOX_COLOUR));
    // The middle and bottom rows are the same for every box and are built once; only the top row
    // depends on the label.
    const std::string middle
        = std::string(SIDE.view()) + std::string(BOX_INSIDE_WIDTH, ' ') + std::string(SIDE.view());
    const std::string bottom = std::string(BOTTOM_LEFT.view())
        + door::repeated(DOUBLE_LINE.view(), BOX_INSIDE_WIDTH) + std::string(BOTTOM_RIGHT.view());
    for (const RecordsBox& box : BOXES) {
        door::MOVE_CURSOR(box.top_row, BOX_LEFT_COLUMN);
        door::SEND_ANSI_TEXT(top_row_of(box.label));
        door::MOVE_CURSOR(box.top_row + 1, BOX_LEFT_COLUMN);
        door::SEND_ANSI_TEXT(middle);
        door::MOVE_CURSOR(box.top_row + 2, BOX_LEFT_COLUMN);
        door::SEND_ANSI_TEXT(bottom);
    }
}

void draw_entries(const SCORE_RECORDS& record)
{
    door::SEND_ANSI_TEXT(door::in_callers_form(ENTRY_COLOUR));
    for (const RecordsEntry& entry : records_entries(record)) {
        door::MOVE_CURSOR(entry.row, entry.column);
        door::SEND_ANSI_TEXT(entry.text);
    }
}

} // namespace

std::array<RecordsEntry, 4> records_entries(const SCORE_RECORDS& record)
{
    const std::string texts[] = {
        hand_entry(record, &SCORE_RECORDS::royal_flush_name, &SCORE_RECORDS::royal_flush_date),
        hand_entry(record, &SCORE_RECORDS::straight_flush_name, &SCORE_RECORDS::straight_flush_date),
        hand_entry(record, &SCORE_RECORDS::four_of_a_kind_name, &SCORE_RECORDS::four_of_a_kind_date),
        shown(record, &SCORE_RECORDS::highest_bankroll_name) + " ($"
            + shown(record, &SCORE_RECORDS::highest_bankroll_text) + ")",
    };
    std::array<RecordsEntry, 4> entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].row = BOXES[i].top_row + 1;
        // Columns count from 1. A text of 5 characters starts at (81 - 5) / 2 = 38 and ends at 42,
        // exactly around column 40, the middle of the box; a text of even length sits half a
        // column to the left.
        entries[i].column = (81 - static_cast<int>(texts[i].size())) / 2;
        entries[i].text = texts[i];
    }
    return entries;
}

void SHOW_RECORDS(const SCORE_RECORDS& record)
{
    draw_records_screen(record);
    door::WAIT_KEY();
}

void draw_records_screen(const SCORE_RECORDS& record)
{
    // Checked before the first output, so that drawing does not start for a session that is
    // already over.
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    door::CLEAR_SCREEN();
    door::MOVE_CURSOR(1, 1);
    draw_title();
    // The boxes must come before the entries: the middle row of a box is written with 63 spaces,
    // which would wipe out an entry already standing there.
    draw_boxes();
    draw_entries(record);
    door::SEND_ANSI_TEXT(door::in_callers_form(PROMPT_COLOUR));
    door::MOVE_CURSOR(PROMPT_ROW, PROMPT_COLUMN);
    door::SEND_ANSI_TEXT(PROMPT);
    // The cursor is left at the right edge of row 24, away from the prompt and the boxes.
    door::MOVE_CURSOR(24, 80);
    door::SEND_ANSI_TEXT(door::LEAVING_COLOUR);
}

} // namespace records
