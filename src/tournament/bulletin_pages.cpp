// The bulletin's three pages. The ANSI page is the machine's cabinet: its green frame and label
// bars, the card tray's black for the scores, 80 x 23 cells. The text page holds the same lines
// without frame or colour. Both fit their lists into the rows they have, saying how many did
// not fit. The HTML page is built from the same contents with every text escaped, and lists
// everything.
#include "tournament/bulletin_pages.h"

#include "machine/machine_art.h"
#include "platform/ansi_sequences.h"
#include "platform/cp437.h"
#include "platform/pc_colours.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tournament {

using namespace platform::literals;

namespace {

namespace ansi = platform::ansi;

// ---- The texts of the files, as a BBS displays them ------------------------------------------

// A BBS that displays a bulletin acts on its own display codes in it: pipe codes ("|12" a colour,
// "|CL" a clear screen) and @-codes ("@CLS@", "@X1F"). A name that holds one is shown as text:
// every '|' becomes the CP437 vertical line, which looks the same and starts no code, and an '@'
// before a letter or digit is followed by a middle dot, so that no code can begin at it.
constexpr char PIPE_LOOK_ALIKE = static_cast<char>(0xB3); // │
constexpr char CODE_BREAK = static_cast<char>(0xFA); // ·

bool letter_or_digit(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z')
        || (character >= 'a' && character <= 'z');
}

std::string without_display_codes(std::string_view text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '|') {
            shown += PIPE_LOOK_ALIKE;
            continue;
        }
        shown += text[i];
        if (text[i] == '@' && i + 1 < text.size() && letter_or_digit(text[i + 1]))
            shown += CODE_BREAK;
    }
    return shown;
}

// ---- The lines both screens show ----------------------------------------------------------

// The colours of the machine and of the door's screens.
enum class Pen { frame, title, bar, tray, label, entry, figure };

std::string_view sgr_of(Pen pen)
{
    switch (pen) {
    case Pen::frame: // the cabinet's frame and green
        return machine::machine_region_colour('g')->colour.colour_form;
    case Pen::title: // the sign on the cabinet
        return ansi::sgr<ansi::BOLD, ansi::foreground(platform::COLOUR_LIGHT_GREY),
            ansi::background(platform::COLOUR_GREEN)>;
    case Pen::bar: // the panels' labels
        return machine::machine_region_colour('p')->colour.colour_form;
    case Pen::tray: // the card tray
        return machine::machine_region_colour('t')->colour.colour_form;
    case Pen::label: // the records screen's boxes
        return ansi::sgr<ansi::BOLD, ansi::foreground(platform::COLOUR_LIGHT_GREY),
            ansi::background(platform::COLOUR_BLACK)>;
    case Pen::entry: // the records screen's entries
        return ansi::sgr<ansi::BOLD, ansi::foreground(platform::COLOUR_CYAN),
            ansi::background(platform::COLOUR_BLACK)>;
    case Pen::figure: // the tournament screens' yellow figures
        return ansi::sgr<ansi::BOLD, ansi::foreground(platform::COLOUR_BROWN),
            ansi::background(platform::COLOUR_BLACK)>;
    }
    return ansi::sgr<ansi::RESET>;
}

struct Piece {
    Pen pen;
    std::string text; // CP437, one byte a column
};
using Line = std::vector<Piece>;

constexpr std::size_t NAME_WIDTH = 34;
constexpr std::size_t DATE_WIDTH = 19;
constexpr std::size_t FIGURE_WIDTH = 13;

constexpr std::string_view TITLE = "V O R L A N E   P O K E R   S C O R E S";

// Pads but never cuts: a longer text comes back whole and pushes the columns after it to the
// right.
std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// A longer text is returned whole here too. "$1250" in 13 columns gets 8 blanks; the longest
// amount, "$-2147483648", has 12 characters and still fits.
std::string right_aligned(const std::string& text, std::size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string centred(std::string_view text, std::size_t width)
{
    return std::string((width - std::min(width, text.size())) / 2, ' ') + std::string(text);
}

// The sign follows the dollar: -50 gives "$-50".
std::string dollars(std::int32_t amount)
{
    return "$" + std::to_string(amount);
}

std::string days(int count)
{
    return std::to_string(count) + " day(s)";
}

std::string counted(std::size_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

Line record_line(const BulletinRecord& record, std::size_t label_width)
{
    return { { Pen::label, padded(std::string(record.label), label_width) },
        { Pen::entry, without_display_codes(record.entry) } };
}

std::string tournament_text(const BulletinContent& content)
{
    if (!content.tournament)
        return "None running";
    const BulletinTournament& running = *content.tournament;
    return "Started " + without_display_codes(running.start_date) + ", " + days(running.duration_days) + ", "
        + days(running.days_left) + " left";
}

Line player_line(std::size_t place, const BulletinPlayer& player)
{
    return { { Pen::tray, right_aligned(std::to_string(place), 3) + ". " },
        { Pen::entry, padded(without_display_codes(player.name), NAME_WIDTH) },
        { Pen::figure, right_aligned(dollars(player.bankroll), FIGURE_WIDTH) } };
}

Line winner_line(const TOURNAMENT_WINNER& winner)
{
    return { { Pen::tray, "  Ended " + padded(without_display_codes(winner.stop_date), DATE_WIDTH) + " " },
        { Pen::entry, padded(without_display_codes(winner.winner_name), NAME_WIDTH) },
        { Pen::figure, right_aligned(dollars(winner.bankroll), FIGURE_WIDTH) } };
}

std::string made_text(const BulletinContent& content)
{
    return "Made " + content.made_date + " at " + content.made_time;
}

// The standing and the winners in the rows a page has for both: each list shows all it holds
// when it can, the winners at least their newest three, and a list cut short ends with a line
// that counts what it left out.
struct Lists {
    std::vector<Line> standing; // empty when no tournament runs
    std::vector<Line> winners;
};

std::vector<Line> standing_lines(const BulletinTournament& running, std::size_t rows)
{
    if (running.standing.empty())
        return { { { Pen::tray, "  No players yet" } } };
    const std::size_t count = running.standing.size();
    const std::size_t shown = count <= rows ? count : rows - 1;
    std::vector<Line> lines;
    for (std::size_t place = 0; place < shown; ++place)
        lines.push_back(player_line(place + 1, running.standing[place]));
    if (shown < count)
        lines.push_back(
            { { Pen::tray, "     and " + counted(count - shown, "more player", "more players") } });
    return lines;
}

std::vector<Line> winner_lines(const std::vector<TOURNAMENT_WINNER>& winners, std::size_t rows)
{
    if (winners.empty())
        return { { { Pen::tray, "  None yet" } } };
    const std::size_t shown = winners.size() <= rows ? winners.size() : rows - 1;
    std::vector<Line> lines;
    for (std::size_t i = 0; i < shown; ++i)
        lines.push_back(winner_line(winners[i]));
    if (shown < winners.size())
        lines.push_back({ { Pen::tray,
            "  and " + counted(winners.size() - shown, "earlier winner", "earlier winners") } });
    return lines;
}

constexpr std::size_t WINNERS_KEPT_IN_VIEW = 3;

Lists fitted_lists(const BulletinContent& content, std::size_t rows)
{
    Lists lists;
    const std::size_t winners_wanted = std::max<std::size_t>(content.winners.size(), 1);
    const std::size_t winners_least = std::min(winners_wanted, WINNERS_KEPT_IN_VIEW);
    if (content.tournament)
        lists.standing = standing_lines(*content.tournament, rows - winners_least);
    lists.winners = winner_lines(content.winners, rows - lists.standing.size());
    return lists;
}

// ---- The ANSI page: the cabinet ---------------------------------------------------------------

constexpr std::size_t SCREEN_WIDTH = 80;
constexpr std::size_t INSIDE_WIDTH = SCREEN_WIDTH - 2;
// The cabinet fills rows 1 to 23; the 24th is left for the BBS's own prompt.
constexpr std::size_t CABINET_ROWS = 23;
// Rows 1 and 23 are the frame, 2 the title, 3 to 6 the records, and the tournament's and the
// winners' label bars take one each.
constexpr std::size_t ANSI_LIST_ROWS = CABINET_ROWS - 9;
constexpr std::size_t ANSI_LABEL_WIDTH = 20;

constexpr auto TOP_LEFT = "╔"_cp437;
constexpr auto TOP_RIGHT = "╗"_cp437;
constexpr auto BOTTOM_LEFT = "╚"_cp437;
constexpr auto BOTTOM_RIGHT = "╝"_cp437;
constexpr auto ACROSS = "═"_cp437;
constexpr auto SIDE = "║"_cp437;

std::string across(std::size_t count)
{
    std::string rule;
    for (std::size_t i = 0; i < count; ++i)
        rule += ACROSS.view();
    return rule;
}

// Exactly `width` columns of the pieces, cut at the edge or filled in the fill's pen.
Line fitted(const Line& line, std::size_t width, Pen fill)
{
    Line cells;
    std::size_t used = 0;
    for (const Piece& piece : line) {
        const std::string text = piece.text.substr(0, width - used);
        used += text.size();
        cells.push_back({ piece.pen, text });
    }
    cells.push_back({ fill, std::string(width - used, ' ') });
    return cells;
}

// A row of the cabinet: the frame's sides around 78 columns of the inside.
Line cabinet_row(const Line& inside, Pen fill)
{
    Line row { { Pen::frame, std::string(SIDE.view()) } };
    for (Piece& piece : fitted(inside, INSIDE_WIDTH, fill))
        row.push_back(std::move(piece));
    row.push_back({ Pen::frame, std::string(SIDE.view()) });
    return row;
}

Line tray_row(const Line& line)
{
    Line inside { { Pen::tray, " " } };
    inside.insert(inside.end(), line.begin(), line.end());
    return cabinet_row(inside, Pen::tray);
}

Line bar_row(std::string_view label, const std::string& text)
{
    return cabinet_row({ { Pen::bar, " " + padded(std::string(label), 12) + text } }, Pen::bar);
}

std::vector<Line> cabinet_rows(const BulletinContent& content)
{
    std::vector<Line> rows;
    rows.push_back({ { Pen::frame,
        std::string(TOP_LEFT.view()) + across(INSIDE_WIDTH) + std::string(TOP_RIGHT.view()) } });
    rows.push_back(cabinet_row({ { Pen::title, centred(TITLE, INSIDE_WIDTH) } }, Pen::title));
    for (const BulletinRecord& record : content.records)
        rows.push_back(tray_row(record_line(record, ANSI_LABEL_WIDTH)));
    const Lists lists = fitted_lists(content, ANSI_LIST_ROWS);
    rows.push_back(bar_row("TOURNAMENT", tournament_text(content)));
    for (const Line& line : lists.standing)
        rows.push_back(tray_row(line));
    rows.push_back(bar_row("LAST WINNERS", ""));
    for (const Line& line : lists.winners)
        rows.push_back(tray_row(line));
    while (rows.size() < CABINET_ROWS - 1)
        rows.push_back(tray_row({}));
    // The bottom of the frame carries the moment the page was made.
    const std::string made = " " + made_text(content) + " ";
    rows.push_back({ { Pen::frame, std::string(BOTTOM_LEFT.view()) + across(2) }, { Pen::title, made },
        { Pen::frame, across(INSIDE_WIDTH - 2 - made.size()) + std::string(BOTTOM_RIGHT.view()) } });
    return rows;
}

// Every row is 80 columns and ends where the terminal's margin takes the cursor to the next row,
// so no line end is sent: a terminal that moves down at once and one that waits for the next
// character both go on at the next row's first column. After the last row the cursor is placed
// at the start of row 24 for the BBS.
std::string ansi_page(const BulletinContent& content)
{
    std::string page = std::string(ansi::sgr<ansi::RESET>) + std::string(ansi::ERASE_DISPLAY_AND_HOME);
    std::string_view pen_sent;
    for (const Line& row : cabinet_rows(content)) {
        for (const Piece& piece : row) {
            if (piece.text.empty())
                continue;
            if (sgr_of(piece.pen) != pen_sent) {
                pen_sent = sgr_of(piece.pen);
                page += pen_sent;
            }
            page += piece.text;
        }
    }
    page += ansi::sgr<ansi::RESET>;
    page += ansi::cursor_position(static_cast<int>(CABINET_ROWS) + 1, 1);
    return page;
}

// ---- The text page ------------------------------------------------------------------------------

// 79 columns, so that no terminal wraps a line; 23 lines, the 24th for the BBS's prompt. Besides
// the lists: the title and its rule, the four records, the tournament's line, the winners'
// heading, the line of when it was made and three blank lines between.
constexpr std::size_t TEXT_WIDTH = 79;
constexpr std::size_t TEXT_LINES = 23;
constexpr std::size_t TEXT_LIST_ROWS = TEXT_LINES - 12;
constexpr std::size_t TEXT_LABEL_WIDTH = 21;

std::string plain(const Line& line)
{
    std::string text;
    for (const Piece& piece : line)
        text += piece.text;
    text = text.substr(0, TEXT_WIDTH);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string text_page(const BulletinContent& content)
{
    std::vector<std::string> lines;
    lines.push_back(centred(TITLE, TEXT_WIDTH));
    lines.push_back(std::string(TEXT_WIDTH, '='));
    for (const BulletinRecord& record : content.records)
        lines.push_back(plain(record_line(record, TEXT_LABEL_WIDTH)));
    lines.push_back("");
    const Lists lists = fitted_lists(content, TEXT_LIST_ROWS);
    lines.push_back(padded("TOURNAMENT", TEXT_LABEL_WIDTH) + tournament_text(content));
    for (const Line& line : lists.standing)
        lines.push_back(plain(line));
    lines.push_back("");
    lines.push_back("LAST WINNERS");
    for (const Line& line : lists.winners)
        lines.push_back(plain(line));
    lines.push_back("");
    lines.push_back(made_text(content));
    std::string page;
    for (const std::string& line : lines)
        page += line + "\r\n";
    return page;
}

// ---- The web page ------------------------------------------------------------------------------

// A text of the files (CP437, control bytes already shown as '?') as HTML text: UTF-8 with the
// five characters that could end a text or an attribute written as references. A browser acts
// on no BBS display code, so the names stand exactly as the files hold them.
std::string html_text(std::string_view cp437)
{
    std::string escaped;
    // Conversion comes before escaping. Bytes of a multi-byte UTF-8 character are all 0x80 or
    // above, so going byte by byte cannot mistake part of one for a character to escape. Each byte
    // is looked at once, so the '&' of a reference just added is not escaped again: "A<B" gives
    // "A&lt;B".
    for (char character : platform::cp437_to_utf8(cp437)) {
        switch (character) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

// Cells go in as they are, unescaped. Both calls pass fixed headings; a text from the files would
// have to go through html_text first.
std::string html_row(std::initializer_list<std::string> cells, std::string_view tag = "td")
{
    std::string row = "<tr>";
    for (const std::string& cell : cells)
        row += "<" + std::string(tag) + ">" + cell + "</" + std::string(tag) + ">";
    return row + "</tr>\n";
}

// The machine's palette, as a VGA screen shows the PC's colours: the cabinet's green (#00aa00)
// with its bright frame (#55ff55), the panels' black labels on green, the tray's black with the
// entries in bright cyan, the figures in yellow and the labels in white.
constexpr std::string_view HTML_HEAD
    = "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>Vorlane Poker scores</title>\n"
      "<style>\n"
      "body { background: #000; color: #aaa; font-family: \"Courier New\", monospace; margin: 1em auto; "
      "max-width: 60em; padding: 0 1em; }\n"
      "h1, h2, p.made { background: #00aa00; border: 4px double #55ff55; margin: 0; padding: 0.2em 0.6em; }\n"
      "h1 { color: #fff; text-align: center; letter-spacing: 0.4em; font-size: 1.4em; }\n"
      "h2 { color: #000; font-size: 1em; border-top: none; border-bottom: none; }\n"
      "p { color: #00aaaa; margin: 0; padding: 0.3em 0.6em; border: 4px double #55ff55; border-top: none; "
      "border-bottom: none; }\n"
      "p.made { color: #fff; text-align: right; }\n"
      "table { width: 100%; border-collapse: collapse; background: #000; border: 4px double #55ff55; "
      "border-top: none; border-bottom: none; }\n"
      "th, td { padding: 0.15em 0.6em; text-align: left; }\n"
      "th { color: #fff; } td { color: #55ffff; } th:last-child { text-align: right; }\n"
      "td.figure { color: #ffff55; text-align: right; }\n"
      "td.place { color: #00aaaa; text-align: right; width: 3em; }\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<h1>Vorlane Poker scores</h1>\n";

std::string html_page(const BulletinContent& content)
{
    std::string page(HTML_HEAD);
    page += "<h2>Records</h2>\n<table>\n";
    for (const BulletinRecord& record : content.records)
        page += "<tr><th>" + html_text(record.label) + "</th><td>" + html_text(record.entry) + "</td></tr>\n";
    page += "</table>\n<h2>Tournament</h2>\n";
    if (!content.tournament) {
        page += "<p>None running.</p>\n";
    } else {
        const BulletinTournament& running = *content.tournament;
        page += "<p>Started " + html_text(running.start_date) + ", " + days(running.duration_days) + ", "
            + days(running.days_left) + " left, " + std::to_string(running.standing.size())
            + " player(s).</p>\n";
        if (!running.standing.empty()) {
            page += "<table>\n" + html_row({ "Place", "Player", "Bankroll" }, "th");
            for (std::size_t place = 0; place < running.standing.size(); ++place) {
                const BulletinPlayer& player = running.standing[place];
                page += "<tr><td class=\"place\">" + std::to_string(place + 1) + "</td><td>"
                    + html_text(player.name) + "</td><td class=\"figure\">" + dollars(player.bankroll)
                    + "</td></tr>\n";
            }
            page += "</table>\n";
        }
    }
    page += "<h2>Last winners</h2>\n";
    if (content.winners.empty()) {
        page += "<p>None yet.</p>\n";
    } else {
        page += "<table>\n" + html_row({ "Started", "Ended", "Winner", "Bankroll" }, "th");
        for (const TOURNAMENT_WINNER& winner : content.winners) {
            page += "<tr><td>" + html_text(winner.start_date) + "</td><td>" + html_text(winner.stop_date)
                + "</td><td>" + html_text(winner.winner_name) + "</td><td class=\"figure\">"
                + dollars(winner.bankroll) + "</td></tr>\n";
        }
        page += "</table>\n";
    }
    page += "<p class=\"made\">" + html_text(made_text(content)) + "</p>\n";
    return page + "</body>\n</html>\n";
}

} // namespace

// Only A to Z are lowered, by hand, so the result does not depend on the locale. The whole word
// must match: "HTML" is accepted, "htm" and "ansi" are not.
std::optional<BulletinFormat> bulletin_format_named(std::string_view name)
{
    std::string lower(name);
    for (char& character : lower) {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    if (lower == "ans")
        return BulletinFormat::ansi;
    if (lower == "asc")
        return BulletinFormat::ascii;
    if (lower == "html")
        return BulletinFormat::html;
    return std::nullopt;
}

std::string bulletin_page(const BulletinContent& content, BulletinFormat format)
{
    switch (format) {
    case BulletinFormat::ansi:
        return ansi_page(content);
    case BulletinFormat::ascii:
        return text_page(content);
    case BulletinFormat::html:
        return html_page(content);
    }
    return {};
}

} // namespace tournament
