// The records screen shown at the end of a session: the large title, the four boxes of the
// score file's entries and a key to go on.
#pragma once

#include "records/score_file.h"

#include <array>
#include <string>

namespace records {

// One entry of the screen: its text, shown safely, centred on the middle row of its box.
struct RecordsEntry {
    int row = 0;
    int column = 0;
    std::string text;
};

// The four entries in screen order: royal flush, straight flush, four of a kind, highest
// bankroll. Every text from the record is cut to what its field can hold and has its control
// characters replaced, so a name or date in score.fil cannot steer the caller's terminal.
std::array<RecordsEntry, 4> records_entries(const SCORE_RECORDS& record);

// Draws the records screen for the record and waits for a key (or the end of the session).
void SHOW_RECORDS(const SCORE_RECORDS& record);
// The same screen drawn without the wait for a key; ends the session like SHOW_RECORDS when it
// has ended.
void draw_records_screen(const SCORE_RECORDS& record);

} // namespace records
