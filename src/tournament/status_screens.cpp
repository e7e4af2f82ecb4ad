// The tournament status and history screens.
#include "tournament/status_screens.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/ask_yes_no.h"
#include "door/door_info.h"
#include "door/key_input.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "platform/cp437.h"
#include "platform/data_files.h"
#include "platform/pc_colours.h"
#include "tournament/tournament_files.h"
#include "tournament/tournament_status.h"

namespace tournament {

using namespace platform::literals;

namespace {

constexpr auto RULE_PIECE = "─"_cp437;

// Widths of the text fields in the tournament records, terminator included.
constexpr std::size_t DATE_FIELD_WIDTH = 20;
constexpr std::size_t NAME_FIELD_WIDTH = 35;

constexpr std::string_view PRESS_ANY_KEY = "< PRESS ANY KEY TO CONTINUE >";
constexpr int PRESS_ANY_KEY_ROW = 22;
constexpr int PRESS_ANY_KEY_COLUMN = 26;

// --- The status screen -----------------------------------------------------------------------

constexpr std::string_view STATUS_TITLE = "V O R L A N E   P O K E R   T O U R N A M E N T   S T A T U S";
constexpr int STATUS_TITLE_COLUMN = 10;
static_assert(STATUS_TITLE.size() == 61);

struct Heading {
    int row;
    int column;
    std::string_view text;
};
constexpr Heading LEADER_HEADING { 10, 33, "CURRENT LEADER" };
constexpr Heading BANKROLL_HEADING { 14, 28, "YOUR TOURNAMENT BANKROLL" };
constexpr int NO_LEADER_COLUMN = 38;

constexpr int START_DATE_ROW = 4;
constexpr int DURATION_ROW = 6;
constexpr int PLAYERS_ROW = 8;
constexpr int LEADER_ROW = 12;
constexpr int OWN_BANKROLL_ROW = 16;

constexpr int NOTICE_ROW = 18;
constexpr std::string_view NOTICE_LINES[] = {
    "                         ATTENTION: TOURNAMENT PLAYER",
    "    TOURNAMENT RECORDS INDICATE YOU HAVE ALREADY PLAYED VORLANE POKER TODAY!",
    " ADDITIONAL SESSIONS, PLAYED TODAY, WILL NOT CHANGE YOUR TOURNAMENT STATISTICS!",
};
// The last line stops one short of the right edge, so the caller's terminal does not wrap.
static_assert(NOTICE_LINES[2].size() == 79);

constexpr std::string_view HISTORY_QUESTION = "DO YOU WISH TO VIEW TOURNAMENT HISTORY? <Y/n> ";
constexpr int HISTORY_QUESTION_ROW = 22;
constexpr int HISTORY_QUESTION_COLUMN = 17;

// --- The history screen ----------------------------------------------------------------------

constexpr int TOURNAMENT_ART_TOP_ROW = 1;
constexpr int TOURNAMENT_ART_COLUMN = 15;
constexpr auto TOURNAMENT_ART = std::array {
    "╒═╦═╕ ╔══╗ ╥  ╥ ╔══╗ ╔╗ ╥ ╔══╗ ╔╗ ╔╗ ╔══╕ ╔╗ ╥ ╒═╦═╕"_cp437,
    "  ║   ║  ║ ║  ║ ╠═╦╝ ║╚╗║ ╟──╢ ║╚╦╝║ ╟─   ║╚╗║   ║  "_cp437,
    "  ╨   ╚══╝ ╚══╝ ╨ ╚═ ╨ ╚╝ ╨  ╨ ╨ ╨ ╨ ╚══╛ ╨ ╚╝   ╨  "_cp437,
};
static_assert(decltype(TOURNAMENT_ART)::value_type::size() == 66 - TOURNAMENT_ART_COLUMN + 1);

constexpr int HISTORY_ART_TOP_ROW = 4;
constexpr int HISTORY_ART_COLUMN = 24;
constexpr auto HISTORY_ART = std::array {
    "╥  ╥ ╥ ╔═══╕ ╒═╦═╕ ╔══╗ ╔══╗ ╥   ╥"_cp437,
    "╠══╣ ║ ╚═══╗   ║   ║  ║ ╠═╦╝ ╚═╦═╝"_cp437,
    "╨  ╨ ╨ ╘═══╝   ╨   ╚══╝ ╨ ╚═   ╨  "_cp437,
};
static_assert(decltype(HISTORY_ART)::value_type::size() == 57 - HISTORY_ART_COLUMN + 1);

// The plain words on both sides of the art.
constexpr Heading ART_SIDE_WORDS[] = {
    { 3, 5, "VORLANE" },
    { 3, 70, "VORLANE" },
    { 4, 6, "POKER" },
    { 4, 71, "POKER" },
};

constexpr int HISTORY_RULE_ROW = 7;
constexpr std::size_t HISTORY_RULE_LENGTH = 80;

constexpr int COLUMN_HEADING_ROW = 8;
constexpr int START_DATE_COLUMN = 1;
constexpr int STOP_DATE_COLUMN = 22;
constexpr int WINNER_COLUMN = 43;
constexpr int BANKROLL_COLUMN = 71;
constexpr Heading COLUMN_HEADINGS[] = {
    { COLUMN_HEADING_ROW, START_DATE_COLUMN, "START DATE" },
    { COLUMN_HEADING_ROW, STOP_DATE_COLUMN, "STOP DATE" },
    { COLUMN_HEADING_ROW, WINNER_COLUMN, "WINNER" },
    { COLUMN_HEADING_ROW, BANKROLL_COLUMN, "BANKROLL" },
};

constexpr int FIRST_WINNER_ROW = 10;
constexpr std::string_view NO_HISTORY = "NO TOURNAMENTS HAVE BEEN COMPLETED YET!";
constexpr int NO_HISTORY_ROW = 14;
constexpr int NO_HISTORY_COLUMN = 21;

// --- Helpers ---------------------------------------------------------------------------------

using platform::file_exists;

std::string rule(std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += RULE_PIECE.view();
    return text;
}

// A text from a tournament file as the screens show it: no longer than its field may hold,
// and with no control character that could steer the caller's terminal.
std::string shown(std::string_view text, std::size_t field_width)
{
    return door::shown_safely(text.substr(0, field_width - 1));
}

void write_at(int row, int column, std::string_view text)
{
    door::MOVE_CURSOR(row, column);
    door::SEND_TEXT(text);
}

void write_centred(int row, std::string_view text)
{
    const int column = (81 - static_cast<int>(text.size())) / 2;
    write_at(row, column < 1 ? 1 : column, text);
}

void write_heading(const Heading& heading)
{
    write_at(heading.row, heading.column, heading.text);
}

// A heading in green with its rule on the row below, as long as the heading.
void write_underlined_heading(const Heading& heading)
{
    door::SET_COLOUR(platform::COLOUR_GREEN);
    write_heading(heading);
    write_at(heading.row + 1, heading.column, rule(heading.text.size()));
}

// --- Status screen steps ---------------------------------------------------------------------

void draw_status_title()
{
    door::SET_COLOUR(platform::COLOUR_LIGHT_GREEN);
    write_at(1, STATUS_TITLE_COLUMN, STATUS_TITLE);
    write_at(2, STATUS_TITLE_COLUMN, rule(STATUS_TITLE.size()));
}

void draw_tournament_facts(const TOURNAMENT_INFO& info)
{
    std::size_t players = COUNT_RECORDS(PLAYERS_FILE, TOURNAMENT_PLAYER_SIZE);
    // A caller who joined just now has no record until the session ends.
    if (tournament_status == TS_JOINED_NOW)
        ++players;
    door::SET_COLOUR(platform::COLOUR_WHITE);
    write_centred(START_DATE_ROW, "TOURNAMENT START DATE: " + shown(info.start_date, DATE_FIELD_WIDTH));
    write_centred(DURATION_ROW, "TOURNAMENT DURATION: " + std::to_string(info.duration_days) + " day(s)");
    write_centred(PLAYERS_ROW, "NUMBER OF PLAYERS: " + std::to_string(players));
}

// Nobody leads while no record has been written: no players' file, or one that holds no whole
// record. A file that cannot be read leaves the line empty.
void draw_leader()
{
    write_underlined_heading(LEADER_HEADING);
    door::SET_COLOUR(platform::COLOUR_WHITE);
    bool nobody_yet = !file_exists(PLAYERS_FILE);
    if (!nobody_yet) {
        RecordFile players(PLAYERS_FILE, RecordFile::Access::read);
        nobody_yet = players.is_open() && players.count(TOURNAMENT_PLAYER_SIZE) == 0;
    }
    if (nobody_yet) {
        write_at(LEADER_ROW, NO_LEADER_COLUMN, "NONE");
        return;
    }
    std::optional<TOURNAMENT_PLAYER> leader = FIND_LEADER();
    if (leader)
        write_centred(
            LEADER_ROW, shown(leader->name, NAME_FIELD_WIDTH) + " with $" + std::to_string(leader->bankroll));
}

void draw_own_bankroll()
{
    write_underlined_heading(BANKROLL_HEADING);
    door::SET_COLOUR(platform::COLOUR_WHITE);
    std::optional<FoundPlayer> found = FIND_PLAYER(std::string(door::door_info.caller_name.view()));
    if (found)
        write_centred(OWN_BANKROLL_ROW, "$" + std::to_string(found->player.bankroll));
}

void draw_played_today_notice()
{
    door::SET_COLOUR(platform::COLOUR_LIGHT_RED);
    door::MOVE_CURSOR(NOTICE_ROW, 1);
    door::SEND_TEXT(NOTICE_LINES[0]);
    door::SEND_NEWLINE();
    door::SEND_TEXT(NOTICE_LINES[1]);
    door::SEND_NEWLINE();
    door::SEND_TEXT(NOTICE_LINES[2]);
}

void wait_for_any_key()
{
    door::SET_COLOUR(platform::COLOUR_YELLOW);
    write_at(PRESS_ANY_KEY_ROW, PRESS_ANY_KEY_COLUMN, PRESS_ANY_KEY);
    door::MOVE_CURSOR(24, 80);
    door::WAIT_KEY();
}

void offer_history()
{
    door::SET_COLOUR(platform::COLOUR_YELLOW);
    write_at(HISTORY_QUESTION_ROW, HISTORY_QUESTION_COLUMN, HISTORY_QUESTION);
    if (door::ASK_YES_NO() == 1)
        SHOW_TOURNAMENT_HISTORY();
}

// --- History screen steps --------------------------------------------------------------------

void draw_history_title()
{
    door::SET_COLOUR(platform::COLOUR_LIGHT_GREEN);
    for (std::size_t row = 0; row < TOURNAMENT_ART.size(); ++row)
        write_at(TOURNAMENT_ART_TOP_ROW + static_cast<int>(row), TOURNAMENT_ART_COLUMN,
            TOURNAMENT_ART[row].view());
    for (std::size_t row = 0; row < HISTORY_ART.size(); ++row)
        write_at(HISTORY_ART_TOP_ROW + static_cast<int>(row), HISTORY_ART_COLUMN, HISTORY_ART[row].view());
    for (const Heading& word : ART_SIDE_WORDS)
        write_heading(word);
    door::SET_COLOUR(platform::COLOUR_YELLOW);
    write_at(HISTORY_RULE_ROW, 1, rule(HISTORY_RULE_LENGTH));
}

void draw_column_headings()
{
    door::SET_COLOUR(platform::COLOUR_GREEN);
    for (const Heading& heading : COLUMN_HEADINGS) {
        write_heading(heading);
        write_at(heading.row + 1, heading.column, std::string(heading.text.size(), '~'));
    }
}

// One winner a row, oldest first. The door keeps ten; should a damaged history hold more,
// the newest ten are the ones that fit above the prompt.
void draw_winners()
{
    door::SET_COLOUR(platform::COLOUR_WHITE);
    if (!file_exists(HISTORY_FILE)) {
        write_at(NO_HISTORY_ROW, NO_HISTORY_COLUMN, NO_HISTORY);
        return;
    }
    const std::vector<TOURNAMENT_WINNER> winners = read_history();
    const std::size_t first = winners.size() > HISTORY_KEPT ? winners.size() - HISTORY_KEPT : 0;
    for (std::size_t index = first; index < winners.size(); ++index) {
        const TOURNAMENT_WINNER& winner = winners[index];
        const int row = FIRST_WINNER_ROW + static_cast<int>(index - first);
        write_at(row, START_DATE_COLUMN, shown(winner.start_date, DATE_FIELD_WIDTH));
        write_at(row, STOP_DATE_COLUMN, shown(winner.stop_date, DATE_FIELD_WIDTH));
        write_at(row, WINNER_COLUMN, shown(winner.winner_name, NAME_FIELD_WIDTH));
        // Written last, so that the amount stays whole beside a name that runs into its column.
        // A ten-digit total would run past the last column and wrap onto the next row: it is
        // moved left just enough to end in column 80.
        const std::string amount = "$" + std::to_string(winner.bankroll);
        write_at(row, std::min(BANKROLL_COLUMN, 81 - static_cast<int>(amount.size())), amount);
    }
}

} // namespace

void SHOW_TOURNAMENT_STATUS(StatusMoment moment)
{
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    if (!file_exists(TOURNAMENT_INFO_FILE))
        return;
    // A tournmnt.fil that is there but holds no whole record has nothing to show: the screen
    // stays away, at the start and at the end alike, as if no tournament ran.
    const std::optional<TOURNAMENT_INFO> info = read_tournament_info();
    if (!info)
        return;
    door::CLEAR_SCREEN();
    draw_status_title();
    draw_tournament_facts(*info);
    draw_leader();
    if (tournament_status == TS_PLAYER || tournament_status == TS_PLAYED_TODAY)
        draw_own_bankroll();
    if (tournament_status == TS_PLAYED_TODAY)
        draw_played_today_notice();
    if (moment == StatusMoment::at_end) {
        offer_history();
        return;
    }
    wait_for_any_key();
    if (tournament_status == TS_JOINED_NOW)
        tournament_status = TS_PLAYER;
}

void SHOW_TOURNAMENT_HISTORY()
{
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    door::CLEAR_SCREEN();
    draw_history_title();
    draw_column_headings();
    draw_winners();
    wait_for_any_key();
}

} // namespace tournament
