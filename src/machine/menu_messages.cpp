// The menu line and the message line: the three menus, the winning-hand messages, the
// refusals and the end-of-money notice, each drawn by its code and held for its pause.
#include "machine/menu_messages.h"

#include "door/door_info.h"
#include "door/screen_colour.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "platform/ansi_sequences.h"
#include "platform/pc_colours.h"

#include <array>
#include <span>
#include <string_view>

namespace machine {

namespace {

using namespace platform::ansi;

// This row and MESSAGE_ROW steer only the blanking. The rows that text is drawn on stand as plain
// numbers in MESSAGES, so moving a line means changing both places.
constexpr int MENU_ROW = 21;
constexpr int MESSAGE_ROW = 22;
constexpr int PARKED_ROW = 24;
constexpr int PARKED_COLUMN = 80;

// A blanked line keeps the frame in columns 1 and 80.
constexpr int BLANK_FIRST_COLUMN = 2;
// 78 blanks starting at column 2 end at column 79. One more would overwrite the frame in column
// 80, and one fewer would leave a stale character beside it.
constexpr std::string_view BLANK_LINE
    = "                                                                              ";
static_assert(BLANK_LINE.size() == 78);

// The first sequence is for callers with colour, the second for those without. In the second form
// words lose their bold through RESET while hot keys turn it on, so the keys still stand out by
// brightness alone.
constexpr door::ScreenColour MENU_WORD_COLOUR {
    sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>,
    sgr<RESET, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>
};
constexpr door::ScreenColour HOT_KEY_COLOUR { sgr<BOLD, foreground(COLOUR_CYAN), background(COLOUR_BLACK)>,
    sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)> };
// Win messages blink in both forms, so that a caller without colour still sees them stand out.
constexpr door::ScreenColour WIN_COLOUR {
    sgr<BOLD, BLINK, foreground(COLOUR_GREEN), background(COLOUR_BLACK)>,
    sgr<BOLD, BLINK, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>
};

// The colour numbers that are set before any code is drawn; the refusals are shown in them.
constexpr std::int16_t REFUSAL_COLOUR_NUMBER = platform::COLOUR_LIGHT_RED;
constexpr std::int16_t OTHER_COLOUR_NUMBER = platform::COLOUR_LIGHT_CYAN;
// Stands in for both numbers above when the caller sees no colour.
constexpr std::int16_t PLAIN_COLOUR_NUMBER = platform::COLOUR_WHITE;
// Codes above this one are the refusals and the end-of-money notice.
constexpr std::int16_t LAST_ORDINARY_CODE = 99;

constexpr int MESSAGE_PAUSE_SECONDS = 4;

// Each menu as its pieces: words and hot-key letters alternate, starting with a word.
// clang-format off
constexpr std::string_view MAIN_MENU_PIECES[] = {
    "{", "R", "}edraw Screen     {", "I", "}nstructions     {", "P", "}lay Game     {", "Q", "}uit",
};
// A piece's place in the array decides its colour, so "},{" closes one key and opens the next in a
// single word piece. Splitting it would shift every later piece to the wrong colour.
constexpr std::string_view HOLD_MENU_PIECES[] = {
    "Hold Cards - {", "1", "},{", "2", "},{", "3", "},{", "4", "},{", "5", "}   {", "D", "}eal   {", "Q",
    "}uit",
};
constexpr std::string_view BETTING_MENU_PIECES[] = {
    "{", "I", "}nsert Coin/{", "P", "}lay Credit  {", "R", "}edeem Credits  {", "D", "}eal  {", "M",
    "}ain Menu  {", "Q", "}uit",
};
// clang-format on

enum class MessageKind { none, menu, win, refusal, end_of_money };

// A row fills either text or menu_pieces and leaves the other empty; kind picks the function that
// draws it. The views and spans own nothing and point at constants that last as long as the
// program.
struct MessageEntry {
    std::int16_t code;
    MessageKind kind;
    int row;
    int column;
    std::string_view text;
    std::span<const std::string_view> menu_pieces;
};

// clang-format off
constexpr MessageEntry MESSAGES[] = {
    { message::none,                  MessageKind::none,         0,  0,  "", {} },
    { message::main_menu,             MessageKind::menu,         21, 10, "", MAIN_MENU_PIECES },
    { message::hold_menu,             MessageKind::menu,         21, 16, "", HOLD_MENU_PIECES },
    { message::betting_menu,          MessageKind::menu,         21, 4,  "", BETTING_MENU_PIECES },
    { message::royal_flush,           MessageKind::win,          22, 30, "WINNER!  ROYAL FLUSH!", {} },
    { message::straight_flush,        MessageKind::win,          22, 28, "WINNER!  STRAIGHT FLUSH!", {} },
    { message::straight,              MessageKind::win,          22, 32, "WINNER!  STRAIGHT!", {} },
    { message::four_of_a_kind,        MessageKind::win,          22, 30, "WINNER!  4-OF-A-KIND!", {} },
    { message::full_house,            MessageKind::win,          22, 30, "WINNER!  FULL HOUSE!", {} },
    { message::three_of_a_kind,       MessageKind::win,          22, 30, "WINNER!  3-OF-A-KIND!", {} },
    { message::two_pairs,             MessageKind::win,          22, 32, "WINNER!  2 PAIRS!", {} },
    { message::jacks_or_better,       MessageKind::win,          22, 24, "WINNER!  1 PAIR (JACKS OR BETTER)!", {} },
    { message::flush,                 MessageKind::win,          22, 33, "WINNER!  FLUSH!", {} },
    { message::no_credits_to_play,    MessageKind::refusal,      22, 23, "YOU DO NOT HAVE ANY CREDITS TO PLAY!", {} },
    { message::no_credits_to_redeem,  MessageKind::refusal,      22, 22, "YOU DO NOT HAVE ANY CREDITS TO REDEEM!", {} },
    { message::no_money_in_bankroll,  MessageKind::refusal,      22, 19, "YOU DO NOT HAVE ANY MONEY IN YOUR BANKROLL!", {} },
    { message::nothing_deposited,     MessageKind::refusal,      22, 13, "YOU HAVE NOT DEPOSITED ANY COINS OR PLAYED ANY CREDITS!", {} },
    { message::out_of_money,          MessageKind::end_of_money, 22, 8,  "YOU'RE BEING RETURNED TO THE BBS!   YOU'RE OUT OF MONEY & CREDITS!", {} },
};
// clang-format on

constexpr bool lines_fit_between_the_frame()
{
    // Adds text and pieces together, since one of them is empty in each row. Only the right edge
    // is tested, so a column that is too small would pass.
    for (const MessageEntry& entry : MESSAGES) {
        std::size_t length = entry.text.size();
        for (std::string_view piece : entry.menu_pieces)
            length += piece.size();
        // The last usable column is 79. The betting menu starts at column 4 and is 74 characters
        // long, so it ends at 4 + 74 - 1 = 77 and fits. The empty row for message::none is
        // skipped.
        if (length > 0 && entry.column + static_cast<int>(length) - 1 > PARKED_COLUMN - 1)
            return false;
    }
    return true;
}
static_assert(lines_fit_between_the_frame());

// Returns the first row with this code, so a duplicate further down would never be reached. An
// unlisted code gives null, which SHOW_MENU_MESSAGE treats like message::none.
const MessageEntry* find_message(std::int16_t code)
{
    for (const MessageEntry& entry : MESSAGES) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

void blank_line(int row)
{
    // Attributes go off first, or the blanks would be painted in whatever background was last set.
    door::SEND_ANSI_TEXT(sgr<RESET>);
    door::MOVE_CURSOR(row, BLANK_FIRST_COLUMN);
    door::SEND_ANSI_TEXT(BLANK_LINE);
}

// Neither parks the cursor nor restores the colour; SHOW_MENU_MESSAGE does both afterwards. There
// is no pause, so the caller can answer at once.
void draw_menu(const MessageEntry& menu)
{
    door::MOVE_CURSOR(menu.row, menu.column);
    for (std::size_t index = 0; index < menu.menu_pieces.size(); ++index) {
        const bool hot_key = index % 2 == 1;
        door::SEND_ANSI_TEXT(door::in_callers_form(hot_key ? HOT_KEY_COLOUR : MENU_WORD_COLOUR));
        door::SEND_ANSI_TEXT(menu.menu_pieces[index]);
    }
}

void draw_win(const MessageEntry& win)
{
    door::SEND_ANSI_TEXT(door::in_callers_form(WIN_COLOUR));
    door::MOVE_CURSOR(win.row, win.column);
    door::SEND_ANSI_TEXT(win.text);
    // Colour and cursor are settled before the wait, so nothing is left half done on the screen
    // during the pause. The text stays until a later call blanks the line.
    door::SEND_ANSI_TEXT(door::LEAVING_COLOUR);
    door::MOVE_CURSOR(PARKED_ROW, PARKED_COLUMN);
    door::WAIT_SECONDS(MESSAGE_PAUSE_SECONDS);
}

// The refusal stays on the line with the cursor at its end; the end-of-money notice parks the
// cursor and holds twice as long, as the session ends right after it.
void draw_refusal(const MessageEntry& refusal)
{
    door::MOVE_CURSOR(refusal.row, refusal.column);
    // Sends no colour of its own: the text relies on the SET_COLOUR call made earlier in
    // SHOW_MENU_MESSAGE.
    door::SEND_TEXT(refusal.text);
    if (refusal.kind == MessageKind::end_of_money) {
        door::MOVE_CURSOR(PARKED_ROW, PARKED_COLUMN);
        door::WAIT_SECONDS(MESSAGE_PAUSE_SECONDS);
    }
    // Both kinds reach this wait: a refusal holds for 4 seconds, the end-of-money notice for 4 + 4
    // = 8.
    door::WAIT_SECONDS(MESSAGE_PAUSE_SECONDS);
}

} // namespace

// Blanks, then draws, and blocks for the length of any pause. With message::none it only blanks,
// which is how the play loop clears a refusal or a win.
void SHOW_MENU_MESSAGE(std::int16_t mode, std::int16_t code)
{
    if (door::door_info.session_ended)
        door::SESSION_END_PATH();

    if (mode == show_mode::blank_menu_line)
        blank_line(MENU_ROW);
    else if (mode == show_mode::blank_message_line)
        blank_line(MESSAGE_ROW);

    // Chosen after the blanking, because blank_line resets the attributes. Code 100 is the first
    // to take the refusal colour; menus and wins send their own sequences before their text.
    if (code > LAST_ORDINARY_CODE)
        door::SET_COLOUR(door::caller_sees_colour() ? REFUSAL_COLOUR_NUMBER : PLAIN_COLOUR_NUMBER);
    else
        door::SET_COLOUR(door::caller_sees_colour() ? OTHER_COLOUR_NUMBER : PLAIN_COLOUR_NUMBER);

    const MessageEntry* entry = find_message(code);
    const MessageKind kind = entry != nullptr ? entry->kind : MessageKind::none;
    if (kind == MessageKind::menu)
        draw_menu(*entry);
    if (kind == MessageKind::win)
        draw_win(*entry);
    // Parks before a refusal is drawn, not after, so that a refusal can leave the cursor at the
    // end of its text.
    door::MOVE_CURSOR(PARKED_ROW, PARKED_COLUMN);
    if (kind == MessageKind::refusal || kind == MessageKind::end_of_money)
        draw_refusal(*entry);
    door::SEND_ANSI_TEXT(door::LEAVING_COLOUR);
}

} // namespace machine
