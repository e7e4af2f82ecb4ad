// The bulletin's three pages. The ANSI and the text page are one list of lines, with colours
// or without; the HTML page is built from the same contents with every text escaped.
#include "tournament/bulletin_pages.h"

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

// ---- The screen: ANSI and plain text ---------------------------------------------------------

// The colours of the door's screens: the records screen's title and entries, the tournament
// screens' yellow figures.
enum class Pen { title, rule, label, entry, figure };

// Every bold pen sets weight, foreground and background together, so a piece looks the same
// whatever pen came before it. Bold is also what brightens the colours on a PC palette: bold brown
// shows as the yellow of the figures.
std::string_view sgr_of(Pen pen)
{
    switch (pen) {
    case Pen::title:
        return ansi::sgr<ansi::BOLD, ansi::foreground(platform::COLOUR_GREEN),
            ansi::background(platform::COLOUR_BLACK)>;
    // The reset is what turns off the bold left by the title; the colours alone would leave the
    // rule bright.
    case Pen::rule:
        return ansi::sgr<ansi::RESET, ansi::foreground(platform::COLOUR_LIGHT_GREY),
            ansi::background(platform::COLOUR_BLACK)>;
    case Pen::label:
        return ansi::sgr<ansi::BOLD, ansi::foreground(platform::COLOUR_LIGHT_GREY),
            ansi::background(platform::COLOUR_BLACK)>;
    case Pen::entry:
        return ansi::sgr<ansi::BOLD, ansi::foreground(platform::COLOUR_CYAN),
            ansi::background(platform::COLOUR_BLACK)>;
    case Pen::figure:
        return ansi::sgr<ansi::BOLD, ansi::foreground(platform::COLOUR_BROWN),
            ansi::background(platform::COLOUR_BLACK)>;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new pen lacks its case.
    return ansi::sgr<ansi::RESET>;
}

// The text must hold printable bytes only, with no escape sequences: screen_page counts its bytes
// as columns when it cuts a line.
struct Piece {
    Pen pen;
    std::string text;
};
using ScreenLine = std::vector<Piece>;

// The text page is 79 columns wide, so that no terminal wraps its lines; the ANSI page too.
constexpr std::size_t PAGE_WIDTH = 79;
// The longest labels, such as "LAST STRAIGHT FLUSH", have 19 characters, which leaves two blanks
// before the entry.
constexpr std::size_t LABEL_WIDTH = 21;
// The longest name that shown_name lets through: a field of 35 bytes less one.
constexpr std::size_t NAME_WIDTH = 34;
constexpr std::size_t DATE_WIDTH = 19;
// The screen holds 23 lines and leaves the 24th for the BBS's own prompt.
constexpr std::size_t STANDING_SHOWN = 5;
// With five winners and five players the page is at its longest: 7 lines down to the first blank
// one, 6 for the tournament, a blank, a heading and 5 winners make 20, within the 23 allowed.
// Raising either limit must keep that sum in bounds.
constexpr std::size_t WINNERS_SHOWN = 5;

constexpr std::string_view TITLE = "V O R L A N E   P O K E R   S C O R E S";
// Must stay a single CP437 byte, since 79 repeats of it have to fill exactly 79 columns.
constexpr auto RULE_PIECE = "═"_cp437;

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

// The sign follows the dollar: -50 gives "$-50".
std::string dollars(std::int32_t amount)
{
    return "$" + std::to_string(amount);
}

std::string days(int count)
{
    return std::to_string(count) + " day(s)";
}

// Builds the lines without knowing whether colours are wanted, so the ANSI and text pages cannot
// differ in wording or layout. Widths are applied here, but the cut at the page's edge is left to
// screen_page.
std::vector<ScreenLine> screen_lines(const BulletinContent& content)
{
    std::vector<ScreenLine> lines;
    // The title has 39 characters, so (79 - 39) / 2 puts 20 blanks before it. The sizes are
    // unsigned: a title longer than the page would wrap the subtraction round to a huge count.
    lines.push_back(
        { { Pen::title, std::string((PAGE_WIDTH - TITLE.size()) / 2, ' ') + std::string(TITLE) } });
    std::string rule;
    for (std::size_t i = 0; i < PAGE_WIDTH; ++i)
        rule += RULE_PIECE.view();
    lines.push_back({ { Pen::rule, rule } });
    for (const BulletinRecord& record : content.records)
        lines.push_back(
            { { Pen::label, padded(std::string(record.label), LABEL_WIDTH) }, { Pen::entry, record.entry } });
    // A line with no pieces still gets its line end in screen_page, which makes it a blank row.
    lines.push_back({});

    if (!content.tournament) {
        lines.push_back(
            { { Pen::label, padded("TOURNAMENT", LABEL_WIDTH) }, { Pen::entry, "None running" } });
    } else {
        const BulletinTournament& running = *content.tournament;
        lines.push_back({ { Pen::label, padded("TOURNAMENT", LABEL_WIDTH) },
            { Pen::entry,
                "Started " + running.start_date + ", " + days(running.duration_days) + ", "
                    + days(running.days_left) + " left" } });
        if (running.standing.empty())
            lines.push_back({ { Pen::entry, "  No players yet" } });
        // The standing arrives sorted, so a place is just the index plus one, and players with
        // equal bankrolls get different places.
        const std::size_t shown = std::min(running.standing.size(), STANDING_SHOWN);
        for (std::size_t place = 0; place < shown; ++place) {
            const BulletinPlayer& player = running.standing[place];
            lines.push_back({ { Pen::label, right_aligned(std::to_string(place + 1), 3) + ". " },
                { Pen::entry, padded(player.name, NAME_WIDTH) },
                { Pen::figure, right_aligned(dollars(player.bankroll), 13) } });
        }
    }
    lines.push_back({});

    lines.push_back({ { Pen::label, "LAST WINNERS" } });
    if (content.winners.empty())
        lines.push_back({ { Pen::entry, "  None yet" } });
    // The winners come newest first, so the cut drops the oldest.
    const std::size_t shown = std::min(content.winners.size(), WINNERS_SHOWN);
    for (std::size_t i = 0; i < shown; ++i) {
        const TOURNAMENT_WINNER& winner = content.winners[i];
        lines.push_back({ { Pen::label, "  Ended " + padded(winner.stop_date, DATE_WIDTH) + " " },
            { Pen::entry, padded(winner.winner_name, NAME_WIDTH) },
            { Pen::figure, right_aligned(dollars(winner.bankroll), 13) } });
    }
    return lines;
}

std::string screen_page(const BulletinContent& content, bool colours)
{
    // The reset comes before the erase because a terminal may fill the cleared screen with
    // whatever background is current.
    std::string page = colours
        ? std::string(ansi::sgr<ansi::RESET>) + std::string(ansi::ERASE_DISPLAY_AND_HOME)
        : std::string();
    for (const ScreenLine& line : screen_lines(content)) {
        // Every character is one byte of CP437; figures from a damaged file are cut at the edge.
        std::size_t columns_left = PAGE_WIDTH;
        for (const Piece& piece : line) {
            // Escape sequences go straight into the page and are not taken off columns_left, as
            // they occupy no column.
            if (colours)
                page += sgr_of(piece.pen);
            page += piece.text.substr(0, columns_left);
            // Taking off the smaller of the two stops the unsigned count at 0 instead of wrapping;
            // later pieces are then cut to nothing. After a 21-column label, for example, 58
            // columns remain for the entry.
            columns_left -= std::min(columns_left, piece.text.size());
        }
        page += "\r\n";
    }
    // Without this the last piece's colour would run on into whatever the BBS prints next.
    if (colours)
        page += ansi::sgr<ansi::RESET>;
    return page;
}

// ---- The web page ------------------------------------------------------------------------------

// A text of the files (CP437, control bytes already shown as '?') as HTML text: UTF-8 with the
// five characters that could end a text or an attribute written as references.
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

// The styles are inline, so the page needs no second file, and the charset must match the UTF-8
// that html_text produces.
constexpr std::string_view HTML_HEAD
    = "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>Vorlane Poker scores</title>\n"
      "<style>\n"
      "body { background: #000; color: #aaa; font-family: monospace; }\n"
      "h1 { color: #5f5; } h2 { color: #fff; }\n"
      "td { color: #5ff; padding: 0 1em 0 0; } th { color: #fff; text-align: left; }\n"
      "td.figure { color: #ff5; text-align: right; }\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<h1>Vorlane Poker scores</h1>\n";

// Unlike the screen pages, this one has no row limit and lists the whole standing and every winner
// given. Texts pass through html_text; numbers are added directly, since they can hold only
// digits, a sign and fixed wording.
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
        // With no players the heading row is left out as well; the paragraph above already says "0
        // player(s)".
        if (!running.standing.empty()) {
            page += "<table>\n" + html_row({ "Place", "Player", "Bankroll" }, "th");
            for (std::size_t place = 0; place < running.standing.size(); ++place) {
                const BulletinPlayer& player = running.standing[place];
                page += "<tr><td>" + std::to_string(place + 1) + "</td><td>" + html_text(player.name)
                    + "</td><td class=\"figure\">" + dollars(player.bankroll) + "</td></tr>\n";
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

// The screen pages are CP437 with CR LF line ends, the HTML page UTF-8 with LF alone. The bytes
// should be written in binary mode, as a text-mode stream on Windows would add a second CR to each
// screen line.
std::string bulletin_page(const BulletinContent& content, BulletinFormat format)
{
    switch (format) {
    case BulletinFormat::ansi:
        return screen_page(content, true);
    case BulletinFormat::ascii:
        return screen_page(content, false);
    case BulletinFormat::html:
        return html_page(content);
    }
    return {};
}

} // namespace tournament
