// The title screen that opens every session, and the three instruction pages behind the
// menu's Instructions choice: how to play, the winning hands and their payoffs, and the
// tournament rules.
#include "machine/title_screens.h"

#include "door/ask_yes_no.h"
#include "door/door_info.h"
#include "door/key_input.h"
#include "door/screen_colour.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "machine/hand_evaluation.h"
#include "machine/machine_screen.h"
#include "machine/title_art.h"
#include "platform/ansi_sequences.h"
#include "platform/cp437.h"
#include "platform/pc_colours.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace machine {

using namespace platform::literals;

namespace {

using namespace platform::ansi;

// Both the title and the instruction pages leave the cursor here when they are done drawing. Row
// 24 lies below the pages' bottom border on row 23, so the cursor never rests inside the frame.
constexpr int PARKED_ROW = 24;
constexpr int PARKED_COLUMN = 80;

// ---------------------------------------------------------------------------------------------
// The title

constexpr int TITLE_START_ROW = 6;
constexpr int TITLE_HOLD_SECONDS = 10;

// The first string is the colour form and the second the plain form; in_callers_form picks between
// them. The other ScreenColour values here keep the same order.
constexpr door::ScreenColour TITLE_LETTER_COLOUR {
    sgr<BOLD, foreground(COLOUR_GREEN), background(COLOUR_BLACK)>,
    sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>
};
constexpr std::string_view FAN_CARD_COLOUR
    = sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_LIGHT_GREY)>;
// RESET comes first because the card box was just drawn with BOLD, and bold would otherwise carry
// over into the rank and pip. The plain form turns red into black, so both pip colours look the
// same there.
constexpr door::ScreenColour RED_PIP_COLOUR {
    sgr<RESET, foreground(COLOUR_RED), background(COLOUR_LIGHT_GREY)>,
    sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)>
};
constexpr door::ScreenColour BLACK_PIP_COLOUR {
    sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)>,
    sgr<RESET, foreground(COLOUR_BLACK), background(COLOUR_LIGHT_GREY)>
};

// The 11 characters of VERSION_TEXT fill columns 36 to 46. On row 14 the title letters leave
// columns 30 to 50 blank, between the stem of P and the leg of R, so a longer text has little room
// to spare.
constexpr int VERSION_ROW = 14;
constexpr int VERSION_COLUMN = 36;
constexpr std::string_view VERSION_TEXT = "VERSION 2.0";
constexpr std::int16_t VERSION_COLOUR_NUMBER = platform::COLOUR_LIGHT_GREY;
constexpr std::int16_t VERSION_PLAIN_COLOUR_NUMBER = platform::COLOUR_WHITE;
constexpr int VERSION_RULE_ROW = 15;
constexpr std::string_view VERSION_RULE_COLOUR
    = sgr<BOLD, foreground(COLOUR_LIGHT_GREY), background(COLOUR_BLACK)>;
constexpr auto VERSION_RULE_PIECE = "─"_cp437;

// A corner index of a fan card: the rank over its pip, or the pip over the upturned rank.
void draw_card_index(const FanCard& card, bool top_corner, bool outer_side)
{
    // The border takes the card's first and last column, so the inside runs from left_column + 1
    // to left_column + 5.
    const int inner_left = card.left_column + 1;
    const int inner_right = card.left_column + FAN_CARD_WIDTH - 2;
    // The outer side is the left one in the left fan and the right one in the right fan. Comparing
    // the two flags gives left alignment for an outer corner on the left or an inner corner on the
    // right, and right alignment for the other two cases.
    const bool left_aligned = outer_side == (card.side == FanSide::left);
    const int pip_column = left_aligned ? inner_left : inner_right;
    // Only a right-aligned rank depends on its length. The right fan's "10" card starts at column
    // 73, so inner_right is 78 and the rank starts at 78 - 2 + 1 = 77, filling columns 77 and 78.
    const int rank_column = left_aligned ? inner_left : inner_right - static_cast<int>(card.rank.size()) + 1;
    const int rank_row = card.top_row + (top_corner ? 1 : 3);
    // The pip is on the card's middle row for both corners; only the rank moves, above it for the
    // top corner and below it for the bottom one.
    const int pip_row = card.top_row + 2;
    door::MOVE_CURSOR(rank_row, rank_column);
    door::SEND_ANSI_TEXT(card.rank);
    door::MOVE_CURSOR(pip_row, pip_column);
    door::SEND_ANSI_TEXT(FAN_PIP.view());
}

// Back to front, so each card covers all but the outer corner of the one behind it.
void draw_fans()
{
    // The order of FAN_CARDS is the drawing order, since a later card simply overwrites the
    // columns it shares with an earlier one. Neighbours are four columns apart, which leaves a
    // border and three inner columns visible, enough for "10".
    for (std::size_t index = 0; index < std::size(FAN_CARDS); ++index) {
        const FanCard& card = FAN_CARDS[index];
        // Set again for every card, because the rank and pip of the card before left their own
        // colour active.
        door::SEND_ANSI_TEXT(FAN_CARD_COLOUR);
        for (int line = 0; line < FAN_CARD_HEIGHT; ++line) {
            door::MOVE_CURSOR(card.top_row + line, card.left_column);
            door::SEND_ANSI_TEXT(FAN_CARD_ROWS[static_cast<std::size_t>(line)].view());
        }
        door::SEND_ANSI_TEXT(
            door::in_callers_form(card.colour == PipColour::red ? RED_PIP_COLOUR : BLACK_PIP_COLOUR));
        draw_card_index(card, true, true);
        // Indexes 4 and 9, the two aces, are the front cards. No later card of their fan covers
        // them, so only they need the index in the inner bottom corner.
        const bool front_card = index % CARDS_PER_FAN == CARDS_PER_FAN - 1;
        if (front_card)
            draw_card_index(card, false, false);
    }
}

// Each row from its first to its last character: the spaces at either end are not sent, so the
// letters leave the fans' cards alone where the two share a row.
void draw_title_letters()
{
    door::SEND_ANSI_TEXT(door::in_callers_form(TITLE_LETTER_COLOUR));
    for (std::size_t line = 0; line < TITLE_LETTER_ROWS.size(); ++line) {
        // The row holds one byte for each screen column, so a byte position found in it can be
        // added directly to the left column.
        const std::string_view row = TITLE_LETTER_ROWS[line].view();
        const std::size_t first = row.find_first_not_of(' ');
        // A row of nothing but spaces has no first character, and substr would throw on npos.
        if (first == std::string_view::npos)
            continue;
        const std::size_t last = row.find_last_not_of(' ');
        // Row 6 begins with 12 spaces, so its first character goes to column 22 + 12 = 34.
        door::MOVE_CURSOR(TITLE_LETTERS_TOP_ROW + static_cast<int>(line),
            TITLE_LETTERS_LEFT_COLUMN + static_cast<int>(first));
        // Spaces between the first and last character are sent and do erase what is under them. On
        // row 14 they run across the place of the version text, so draw_version has to come after
        // the letters.
        door::SEND_ANSI_TEXT(row.substr(first, last - first + 1));
    }
}

void draw_version()
{
    door::MOVE_CURSOR(VERSION_ROW, VERSION_COLUMN);
    door::SET_COLOUR(door::caller_sees_colour() ? VERSION_COLOUR_NUMBER : VERSION_PLAIN_COLOUR_NUMBER);
    door::SEND_ANSI_TEXT(VERSION_TEXT);
    door::MOVE_CURSOR(VERSION_RULE_ROW, VERSION_COLUMN);
    door::SEND_ANSI_TEXT(VERSION_RULE_COLOUR);
    // The rule takes its length from VERSION_TEXT, so it stays as wide as the text when that
    // changes.
    door::SEND_ANSI_TEXT(door::repeated(VERSION_RULE_PIECE.view(), VERSION_TEXT.size()));
}

// ---------------------------------------------------------------------------------------------
// The instruction pages

constexpr int PAGE_FIRST_ROW = 2;
// Columns 7 to 74 make a frame 68 wide. A side and a blank at either end take 4 of them, which
// leaves the 64 of PAGE_TEXT_WIDTH.
constexpr int PAGE_LEFT_COLUMN = 7;
constexpr int PAGE_RIGHT_COLUMN = 74;
// Body rows 5 and 20 stay blank, so text can use rows 6 to 19, which is 14 lines. The divider
// follows on row 21, the question on row 22 and the bottom border on row 23.
constexpr int PAGE_BODY_FIRST_ROW = 5;
constexpr int PAGE_BODY_LAST_ROW = 20;
constexpr int PAGE_TEXT_FIRST_ROW = 6;
constexpr int PAGE_QUESTION_ROW = 22;
constexpr std::size_t PAGE_TEXT_WIDTH = 64;

constexpr std::int16_t FRAME_COLOUR_NUMBER = platform::COLOUR_LIGHT_GREEN;
constexpr std::int16_t FRAME_PLAIN_COLOUR_NUMBER = platform::COLOUR_WHITE;
constexpr std::int16_t QUESTION_COLOUR_NUMBER = platform::COLOUR_WHITE;

constexpr auto PAGE_TOP = "╒══════════════════════════════════════════════════════════════════╕"_cp437;
constexpr auto PAGE_HEADING = "│░░░░░░░░░░░░░░░░░░░ VORLANE POKER Instructions ░░░░░░░░░░░░░░░░░░░│"_cp437;
constexpr auto PAGE_DIVIDER = "╞══════════════════════════════════════════════════════════════════╡"_cp437;
constexpr auto PAGE_BOTTOM = "╘══════════════════════════════════════════════════════════════════╛"_cp437;
constexpr auto PAGE_SIDE = "│"_cp437;
constexpr std::string_view QUESTION_OPENING = "< ";
constexpr std::string_view QUESTION_CLOSING = " >";
constexpr int PAGE_WIDTH = PAGE_RIGHT_COLUMN - PAGE_LEFT_COLUMN + 1;
// The converted pieces hold one byte per column, so their size is their width on screen. A border
// edited to the wrong length stops the build instead of bending the frame.
static_assert(decltype(PAGE_TOP)::size() == PAGE_WIDTH);
static_assert(decltype(PAGE_HEADING)::size() == PAGE_WIDTH);
static_assert(decltype(PAGE_DIVIDER)::size() == PAGE_WIDTH);
static_assert(decltype(PAGE_BOTTOM)::size() == PAGE_WIDTH);
static_assert(PAGE_TEXT_WIDTH + 4 == PAGE_WIDTH);

// Lines are broken by hand, as nothing wraps them later. Each may have up to 64 characters and a
// page up to 14 lines, which page_fits checks at compile time.
constexpr std::string_view HOW_TO_PLAY_TEXT[] = {
    "Vorlane Poker is designed to simulate a casino-style video poker",
    "machine.  Game play is very simple!  Players begin each session",
    "with a $50 bankroll.  To play a hand, deposit 1-5 coins or play",
    "1-5 credits.  Each coin/credit is worth $1.  Press 'D' to deal",
    "5 cards.  Then press the number of the HOLD button below each",
    "card you wish to hold (you can hold 0-5 cards).  Finally, press",
    "'D' again to deal any replacement cards.  The machine will auto-",
    "matically determine the results of each hand.  Winning hands are",
    "paid as credits, based on the number of coins/credits bet and",
    "the value of the winning card combination.  The machine shuffles",
    "a standard 52 card deck before each hand and it will pay off for",
    "the standard poker hand combinations of One Pair (Jacks or",
    "better) through Royal Flush.",
};

// The payoffs page is made from the payout table the evaluation pays by, so the two can never
// tell the caller different things: each row of the table that pays gets one line, its name and
// a sample hand joined by dots, and its value for one coin at a fixed column. The row whose five
// coins pay more than five times one coin is marked, and its footnote names what five coins pay.
struct PayoffSample {
    HandClass hand;
    std::string_view name;
    std::string_view sample;
};

constexpr PayoffSample PAYOFF_SAMPLES[] = {
    { HandClass::royal_flush, "ROYAL FLUSH", "A-K-Q-J-10 (ONE SUIT)" },
    { HandClass::straight_flush, "STRAIGHT FLUSH", "9-8-7-6-5 (ONE SUIT)" },
    { HandClass::four_of_a_kind, "FOUR-OF-A-KIND", "6-6-6-6-8" },
    { HandClass::full_house, "FULL HOUSE", "J-J-J-9-9" },
    { HandClass::flush, "FLUSH", "5-3-J-2-K (ONE SUIT)" },
    { HandClass::straight, "STRAIGHT", "3-4-5-6-7 (ANY SUIT)" },
    { HandClass::three_of_a_kind, "THREE-OF-A-KIND", "K-K-K-3-8" },
    { HandClass::two_pairs, "TWO PAIRS", "4-4-7-7-Q" },
    { HandClass::jacks_or_better, "ONE PAIR (JACKS OR BETTER)", "Q-Q-8-6-J" },
};
// Both columns count from 0 within the text line. The longest name has 26 characters, so three
// dots still lead to its sample, and from column 56 there are 8 characters for the amount and the
// bonus mark.
constexpr std::size_t PAYOFF_SAMPLE_COLUMN = 29;
constexpr std::size_t PAYOFF_VALUE_COLUMN = 56;
constexpr std::string_view BONUS_MARK = " **";

// Every hand the table pays has its line, in the table's order.
constexpr bool payoff_samples_follow_the_table()
{
    std::size_t index = 0;
    for (const PayoutRow& row : payout_table) {
        if (row.credits_per_coin == 0)
            continue;
        // The size test comes first, so a table with more paying rows than samples yields false
        // before anything is read past the array. The index advances only on rows that pay.
        if (index == std::size(PAYOFF_SAMPLES) || PAYOFF_SAMPLES[index++].hand != row.hand)
            return false;
    }
    // Catches the opposite case, samples left over after the last paying row.
    return index == std::size(PAYOFF_SAMPLES);
}
static_assert(payoff_samples_follow_the_table());

constexpr bool pays_five_coin_bonus(const PayoutRow& row)
{
    // Any difference counts as a bonus. A row paying 10 for one coin and 50 for five has none;
    // with 60 for five it would.
    return row.credits_for_five_coins != 5 * row.credits_per_coin;
}

// A line of the page built at compile time.
struct PageLine {
    std::array<char, PAGE_TEXT_WIDTH> text {};
    std::size_t size = 0;

    constexpr void append(std::string_view piece)
    {
        // There is no length check here, but the lines are built in constant expressions, where
        // writing past the 64 characters is a compile error.
        for (char c : piece)
            text[size++] = c;
    }
    constexpr void pad_to(std::size_t column, char fill)
    {
        // A line already at or beyond the column is left as it is, with no fill and nothing cut
        // off.
        while (size < column)
            text[size++] = fill;
    }
    // Credits as the page writes money: "$4,000".
    constexpr void append_dollars(int credits)
    {
        // Digits are collected from the last to the first and written out in reverse. For 4000 the
        // array gets 0, 0, 0, a comma and 4, which comes out as "$4,000". Expects an amount of
        // zero or more.
        std::array<char, 16> digits {};
        std::size_t count = 0;
        // The loop runs at least once, so an amount of 0 is written as "$0".
        do {
            // The commas take up slots too, so they fall on counts 3, 7 and 11, which is why the
            // test is on 4 and not on 3.
            if (count % 4 == 3)
                digits[count++] = ',';
            digits[count++] = static_cast<char>('0' + credits % 10);
            credits /= 10;
        } while (credits > 0);
        append("$");
        while (count > 0)
            text[size++] = digits[--count];
    }
    // The view points into this object and copies nothing, so the PageLine must outlive it.
    // PAYOFF_LINES and BONUS_FOOTNOTE are constants at namespace scope for that reason:
    // PAYOFFS_TEXT keeps views of them for the whole run.
    constexpr std::string_view view() const { return { text.data(), size }; }
};

constexpr PageLine payoff_line(const PayoffSample& sample)
{
    const PayoutRow& row = payout_row(sample.hand);
    PageLine line;
    line.append(sample.name);
    line.pad_to(PAYOFF_SAMPLE_COLUMN, '.');
    line.append(sample.sample);
    line.pad_to(PAYOFF_VALUE_COLUMN, '.');
    line.append_dollars(row.credits_per_coin);
    if (pays_five_coin_bonus(row))
        line.append(BONUS_MARK);
    return line;
}

constexpr auto PAYOFF_LINES = [] {
    std::array<PageLine, std::size(PAYOFF_SAMPLES)> lines {};
    for (std::size_t index = 0; index < lines.size(); ++index)
        lines[index] = payoff_line(PAYOFF_SAMPLES[index]);
    return lines;
}();

// The page has room for the footnote of one five-coin bonus.
constexpr std::size_t bonus_row_count()
{
    std::size_t count = 0;
    for (const PayoffSample& sample : PAYOFF_SAMPLES)
        count += pays_five_coin_bonus(payout_row(sample.hand)) ? 1 : 0;
    return count;
}
// With no bonus row the footnote would be empty while the page still kept its line; with two,
// bonus_footnote would run both notes together on one line.
static_assert(bonus_row_count() == 1);

constexpr PageLine bonus_footnote()
{
    PageLine line;
    for (const PayoffSample& sample : PAYOFF_SAMPLES) {
        const PayoutRow& row = payout_row(sample.hand);
        if (!pays_five_coin_bonus(row))
            continue;
        line.append("   **  ");
        line.append(sample.name);
        line.append(" WITH 5 COINS PAYS ");
        line.append_dollars(row.credits_for_five_coins);
    }
    return line;
}
constexpr PageLine BONUS_FOOTNOTE = bonus_footnote();

// The two heading lines are spaced by hand, so changing PAYOFF_SAMPLE_COLUMN or
// PAYOFF_VALUE_COLUMN does not move them. The page already uses all 14 text lines; one more fails
// page_fits.
constexpr std::string_view PAYOFFS_TEXT[] = {
    "POKER HAND                  SAMPLE HAND            *PAYOFF VALUE",
    "~~~~~~~~~~                  ~~~~~~~~~~~             ~~~~~~~~~~~~",
    PAYOFF_LINES[0].view(),
    PAYOFF_LINES[1].view(),
    PAYOFF_LINES[2].view(),
    PAYOFF_LINES[3].view(),
    PAYOFF_LINES[4].view(),
    PAYOFF_LINES[5].view(),
    PAYOFF_LINES[6].view(),
    PAYOFF_LINES[7].view(),
    PAYOFF_LINES[8].view(),
    "",
    "    *  ACTUAL PAYOFF = COINS/CREDITS BET TIMES PAYOFF VALUE",
    BONUS_FOOTNOTE.view(),
};
// The list above names its payoff lines one by one, so a tenth sample would silently be missing
// from the page without this check.
static_assert(std::size(PAYOFF_LINES) == 9);

constexpr std::string_view TOURNAMENT_RULES_TEXT[] = {
    "TOURNAMENT PLAY",
    "~~~~~~~~~~~~~~~",
    "Vorlane Poker can be set up by the SysOp to run continuous",
    "poker tournaments.  Each tournament lasts from 1 to 31 days, as",
    "the SysOp chooses.  The tournament player with the",
    "highest cumulative bankroll at the end of the last day of the",
    "tournament is the winner.  There are no ties in Vorlane Poker",
    "tournaments!  If 2 or more player's bankrolls are the same, the",
    "player who played last is considered the leader/winner.",
    "Tournament players can play Vorlane Poker as many times each day",
    "as the SysOp allows, however, only the first play session each",
    "day is recorded in the tournament database.  A tournament status",
    "screen displays basic tournament data, the current leader, and",
    "your bankroll.  A history screen displays the last 10 winners.",
};

// Holds only views of its text and question; the arrays and literals behind them live as long as
// the program.
struct InstructionPage {
    std::span<const std::string_view> text; // from row 6 on
    std::string_view question;
    // Chosen by hand for each page to place the question; the padding on both sides of it is
    // worked out from this column in draw_question_row.
    int question_column; // where "< " begins
};

constexpr InstructionPage HOW_TO_PLAY_PAGE { HOW_TO_PLAY_TEXT,
    "DO YOU WISH TO REVIEW WINNING HANDS AND PAYOFF VALUES? [Y/n]", 9 };
constexpr InstructionPage PAYOFFS_PAGE { PAYOFFS_TEXT,
    "DO YOU WISH TO REVIEW THE TOURNAMENT INSTRUCTIONS? [Y/n]", 11 };
constexpr InstructionPage TOURNAMENT_RULES_PAGE { TOURNAMENT_RULES_TEXT,
    "PRESS ANY KEY TO RETURN TO THE GAME", 22 };

// The text stays off the first and the last body row, and every piece stays inside the frame.
constexpr bool page_fits(const InstructionPage& page)
{
    // With 14 lines the last one is on row 6 + 14 - 1 = 19, which is just allowed.
    if (PAGE_TEXT_FIRST_ROW + static_cast<int>(page.text.size()) - 1 > PAGE_BODY_LAST_ROW - 1)
        return false;
    for (std::string_view line : page.text) {
        if (line.size() > PAGE_TEXT_WIDTH)
            return false;
    }
    // The column of the closing ">". For the first page this is 9 + 2 + 60 + 2 - 1 = 72, which
    // leaves column 73 blank before the side at column 74.
    const int question_end = page.question_column
        + static_cast<int>(QUESTION_OPENING.size() + page.question.size() + QUESTION_CLOSING.size()) - 1;
    return page.question_column > PAGE_LEFT_COLUMN && question_end < PAGE_RIGHT_COLUMN;
}
static_assert(page_fits(HOW_TO_PLAY_PAGE));
static_assert(page_fits(PAYOFFS_PAGE));
static_assert(page_fits(TOURNAMENT_RULES_PAGE));

std::int16_t frame_colour_number()
{
    return door::caller_sees_colour() ? FRAME_COLOUR_NUMBER : FRAME_PLAIN_COLOUR_NUMBER;
}

void send_page_row(int row, std::string_view text)
{
    // The cursor stays behind the last character sent, which draw_question_row uses to continue
    // the same row.
    door::MOVE_CURSOR(row, PAGE_LEFT_COLUMN);
    door::SEND_TEXT(text);
}

std::string body_row(std::string_view text)
{
    std::string row(PAGE_SIDE.view());
    row += ' ';
    row += text;
    // Needs a text of at most 64 characters, since the unsigned subtraction would wrap round for a
    // longer one. page_fits guarantees this for the three pages, and an empty text gives a blank
    // row between the two sides.
    row.append(PAGE_TEXT_WIDTH - text.size(), ' ');
    row += ' ';
    row += PAGE_SIDE.view();
    return row;
}

void draw_question_row(const InstructionPage& page)
{
    std::string opening(PAGE_SIDE.view());
    // Fills the columns between the side and the "<". With the question at column 9 that is 9 - 7
    // - 1 = 1 space.
    opening.append(static_cast<std::size_t>(page.question_column - PAGE_LEFT_COLUMN - 1), ' ');
    opening += QUESTION_OPENING;
    send_page_row(PAGE_QUESTION_ROW, opening);

    door::SET_COLOUR(QUESTION_COLOUR_NUMBER);
    door::SEND_TEXT(page.question);
    // Back to the frame's colour, both for the closing piece with the side and for the bottom
    // border that draw_page sends next.
    door::SET_COLOUR(frame_colour_number());

    // The column where " >" begins, worked out because the cursor is never read back. On the first
    // page it is 9 + 2 + 60 = 71, so the padding is 74 - 71 - 2 = 1 space and the side lands on
    // column 74.
    const int closing_column
        = page.question_column + static_cast<int>(QUESTION_OPENING.size() + page.question.size());
    std::string closing(QUESTION_CLOSING);
    closing.append(static_cast<std::size_t>(PAGE_RIGHT_COLUMN - closing_column - 2), ' ');
    closing += PAGE_SIDE.view();
    door::SEND_TEXT(closing);
}

// The shared frame with the page's text and question; the cursor is parked for the answer.
void draw_page(const InstructionPage& page)
{
    door::CLEAR_SCREEN();
    door::MOVE_CURSOR(PAGE_FIRST_ROW, 1);
    door::SET_COLOUR(frame_colour_number());
    send_page_row(PAGE_FIRST_ROW, PAGE_TOP.view());
    send_page_row(PAGE_FIRST_ROW + 1, PAGE_HEADING.view());
    send_page_row(PAGE_FIRST_ROW + 2, PAGE_DIVIDER.view());
    for (int row = PAGE_BODY_FIRST_ROW; row <= PAGE_BODY_LAST_ROW; ++row) {
        const int line = row - PAGE_TEXT_FIRST_ROW;
        // Row 5 gives line -1, and rows past the end of the text give a line beyond its size. Both
        // get an empty body row, so the sides of the frame run on without a gap.
        const bool has_text = line >= 0 && line < static_cast<int>(page.text.size());
        send_page_row(
            row, body_row(has_text ? page.text[static_cast<std::size_t>(line)] : std::string_view {}));
    }
    send_page_row(PAGE_BODY_LAST_ROW + 1, PAGE_DIVIDER.view());
    draw_question_row(page);
    send_page_row(PAGE_QUESTION_ROW + 1, PAGE_BOTTOM.view());
    door::MOVE_CURSOR(PARKED_ROW, PARKED_COLUMN);
}

} // namespace

void SHOW_TITLE()
{
    // Tested before anything is drawn. The title takes SESSION_END_EXIT here, while the
    // instruction pages take SESSION_END_PATH.
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    door::CLEAR_SCREEN();
    door::MOVE_CURSOR(TITLE_START_ROW, 1);
    // The fans go first: the letters then leave the pen in their own colour, which is the one
    // the version line shows in when the plain form sends it no colour of its own.
    draw_fans();
    draw_title_letters();
    draw_version();
    door::SEND_ANSI_TEXT(door::LEAVING_COLOUR);
    door::MOVE_CURSOR(PARKED_ROW, PARKED_COLUMN);
    door::WAIT_SECONDS(TITLE_HOLD_SECONDS);
}

void SHOW_INSTRUCTIONS()
{
    if (door::door_info.session_ended)
        door::SESSION_END_PATH();
    draw_page(HOW_TO_PLAY_PAGE);
    // Yes goes on to the next page from inside this call, and each page does the same, so
    // whichever page the caller stops at draws the machine just once. DRAW_MACHINE leaves the
    // panels empty; the play loop fills them after this returns.
    if (door::ASK_YES_NO() != 0)
        SHOW_PAYOFFS();
    else
        DRAW_MACHINE();
}

void SHOW_PAYOFFS()
{
    if (door::door_info.session_ended)
        door::SESSION_END_PATH();
    draw_page(PAYOFFS_PAGE);
    if (door::ASK_YES_NO() != 0)
        SHOW_TOURNAMENT_RULES();
    else
        DRAW_MACHINE();
}

void SHOW_TOURNAMENT_RULES()
{
    if (door::door_info.session_ended)
        door::SESSION_END_PATH();
    // The last page asks nothing, so there is no answer to test and the machine is drawn after
    // whatever ends the wait.
    draw_page(TOURNAMENT_RULES_PAGE);
    // A key or the end of the session; the machine screen then ends the session if need be.
    door::WAIT_KEY();
    DRAW_MACHINE();
}

} // namespace machine
