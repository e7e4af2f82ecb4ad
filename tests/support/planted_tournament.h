// What the tests that cut the door's saves short start each run from: the door's state as at a
// caller's session start, and a running tournament laid out in the working directory
// (tournmnt.fil, three players and a history of winners, each written whole).
#pragma once

#include <string>

namespace test_support {

// The door's state as at the start of a caller's session: an ANSI colour caller with an hour,
// the starting bankroll, no hands yet, no tournament, and the session log at `log_file`.
void start_caller_session(const char* log_file);

// tournmnt.fil for a tournament that started on March 1, 1994.
void plant_tournament(int duration, int auto_restart, int days_elapsed);
// The named file holding exactly these bytes.
void plant_text(const char* name, const std::string& bytes);
// Ann ($700, played today), Bob ($200) and Cy ($90, played today), and `winners` past winners.
void plant_players_and_history(int winners);

} // namespace test_support
