// Gathering the bulletin's contents from score.fil and the tournament files.
#include "tournament/bulletin_content.h"

#include "door/text_output.h"
#include "door/time_limits.h"
#include "records/date_text.h"
#include "records/records_screen.h"
#include "records/score_file.h"

#include <algorithm>
#include <cstddef>

namespace tournament {

namespace {

constexpr std::size_t NAME_FIELD_WIDTH = 35;
constexpr std::size_t DATE_FIELD_WIDTH = 20;

// The records screen's box labels; the fourth says "(SINGLE GAMING SESSION)" on the screen,
// which a one-line table has no room for.
constexpr std::string_view RECORD_LABELS[] = {
    "LAST ROYAL FLUSH",
    "LAST STRAIGHT FLUSH",
    "LAST FOUR-OF-A-KIND",
    "HIGHEST BANKROLL",
};

std::array<BulletinRecord, 4> records_of(const records::ScoreFileContents& contents)
{
    const std::array<records::RecordsEntry, 4> entries = records::records_entries(contents.record);
    std::array<BulletinRecord, 4> shown;
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = { RECORD_LABELS[i], entries[i].text };
    // Before the first session's end there is no highest bankroll, which the screen never shows.
    if (!contents.highest_bankroll_found)
        shown[3].entry = records::NO_ENTRY;
    return shown;
}

// A name from a tournament file as the screens show it: cut to its field, control bytes as '?'.
std::string shown_name(std::string_view name)
{
    return door::shown_safely(name.substr(0, NAME_FIELD_WIDTH - 1));
}

std::optional<BulletinTournament> running_tournament()
{
    const std::optional<TOURNAMENT_INFO> info = read_tournament_info();
    if (!info)
        return std::nullopt;
    BulletinTournament tournament;
    tournament.start_date
        = door::shown_safely(std::string_view(info->start_date).substr(0, DATE_FIELD_WIDTH - 1));
    tournament.duration_days = info->duration_days;
    tournament.days_left = std::max(0, info->duration_days - info->days_elapsed);
    const std::size_t count = COUNT_RECORDS(PLAYERS_FILE, TOURNAMENT_PLAYER_SIZE);
    for (std::size_t index = 0; index < count; ++index) {
        if (std::optional<TOURNAMENT_PLAYER> player = read_player(index))
            tournament.standing.push_back({ shown_name(player->name), player->bankroll });
    }
    std::reverse(tournament.standing.begin(), tournament.standing.end());
    std::stable_sort(tournament.standing.begin(), tournament.standing.end(),
        [](const BulletinPlayer& a, const BulletinPlayer& b) { return a.bankroll > b.bankroll; });
    return tournament;
}

} // namespace

std::optional<BulletinContent> read_bulletin_content(std::string& problem)
{
    const records::ScoreFileContents scores = records::read_score_file();
    if (scores.state == records::ScoreFileState::unreadable) {
        problem = std::string(records::SCORE_FILE) + " is there but cannot be read";
        return std::nullopt;
    }
    BulletinContent content;
    content.made_date = records::DATE_TEXT();
    content.made_time = door::NOW_TEXT().substr(0, 5);
    content.records = records_of(scores);
    content.tournament = running_tournament();
    const std::vector<TOURNAMENT_WINNER> history = read_history();
    for (auto winner = history.rbegin(); winner != history.rend(); ++winner) {
        content.winners.push_back(
            { door::shown_safely(std::string_view(winner->start_date).substr(0, DATE_FIELD_WIDTH - 1)),
                door::shown_safely(std::string_view(winner->stop_date).substr(0, DATE_FIELD_WIDTH - 1)),
                shown_name(winner->winner_name), winner->bankroll });
    }
    return content;
}

} // namespace tournament
