// What the scores bulletin shows, read from the data directory without changing a byte of it:
// the records screen's four entries, the running tournament with its standing and days left,
// and the last winners of the history.
#pragma once

#include "tournament/tournament_files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tournament {

// One of the four records: its label and the entry as the records screen writes it. The entry
// and every name and date below are CP437 as the files hold them, cut to their fields, with
// every control byte shown as '?' as the screens show it; a page in another character set
// converts and escapes them for itself.
struct BulletinRecord {
    std::string_view label;
    std::string entry;
};

struct BulletinPlayer {
    std::string name;
    std::int32_t bankroll = 0;
};

struct BulletinTournament {
    std::string start_date;
    int duration_days = 0;
    int days_left = 0;
    // Every player, the highest bankroll first; of equal ones the later in the file first, so
    // the first is the leader the status screen names.
    std::vector<BulletinPlayer> standing;
};

struct BulletinContent {
    // When the page was made, by the door's clock: "March 7, 1994" and "12:00".
    std::string made_date;
    std::string made_time;
    std::array<BulletinRecord, 4> records;
    std::optional<BulletinTournament> tournament; // nothing when none is running
    std::vector<TOURNAMENT_WINNER> winners; // the newest first, texts as above
};

// The bulletin's contents from the files in the working directory. A missing or damaged file
// reads as its readers read it (no records yet, no tournament, no history); a score.fil that is
// there but cannot be read gives nothing, with the reason in `problem`, since a bulletin that
// said "NONE" for a sysop's records would be false.
std::optional<BulletinContent> read_bulletin_content(std::string& problem);

} // namespace tournament
