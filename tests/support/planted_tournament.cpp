// The door's state at a session's start, and a running tournament's files, for a test.
#include "support/planted_tournament.h"

#include "core/session_log.h"
#include "door/door_info.h"
#include "door/text_output.h"
#include "machine/cards.h"
#include "machine/play_machine.h"
#include "platform/atomic_file.h"
#include "support/door_state.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_files.h"
#include "tournament/tournament_fixture.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

using tournament_test::history_bytes;
using tournament_test::player_bytes;

void start_caller_session(const char* log_file)
{
    // The reset comes first because it puts the door's records back to their start values, so
    // anything set before it would be lost. It also opens a fresh fake line, with the caller
    // remote by default.
    reset_door_state();
    door::door_info.colour = 1;
    door::door_info.screen_display = true;
    door::door_info.minutes_granted = 60;
    door::door_info.open_time = "12:00:00";
    door::SET_ANSI(1);
    machine::session_bankroll = machine::STARTING_BANKROLL;
    machine::SESSION_HANDS = {};
    tournament::tournament_status = tournament::TS_NONE;
    core::session_log.path = log_file;
}

void plant_tournament(int duration, int auto_restart, int days_elapsed)
{
    // The casts are needed because braces refuse to narrow an int implicitly. Arguments must fit
    // 16 bits: 40000 would be stored as -25536.
    ASSERT_TRUE(platform::replace_file_atomically(tournament::TOURNAMENT_INFO_FILE,
        tournament::TOURNAMENT_INFO { "March 1, 1994", static_cast<std::int16_t>(duration),
            static_cast<std::int16_t>(auto_restart), static_cast<std::int16_t>(days_elapsed) }
            .encode()));
}

void plant_text(const char* name, const std::string& bytes)
{
    // The range copy keeps embedded zero bytes and adds no terminator. A failed assertion returns
    // from this helper only, so the calling test runs on unless it checks for fatal failures.
    ASSERT_TRUE(
        platform::replace_file_atomically(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

void plant_players_and_history(int winners)
{
    // The records are joined without a separator, in this order.
    plant_text(tournament::PLAYERS_FILE,
        player_bytes("Ann", 700, 1) + player_bytes("Bob", 200, 0) + player_bytes("Cy", 90, 1));
    plant_text(tournament::HISTORY_FILE, history_bytes(winners));
}

} // namespace test_support
