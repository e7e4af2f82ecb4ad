// A power cut at every point of the runs that change the shared files: a caller's session, a
// counted day and a last day are each recorded once, the directory as a cut after each of
// their file calls would leave it (only synced bytes, only names whose directory was synced
// after them) is laid out in turn, and the next run must bring it to the files as they were
// before or as the whole run leaves them, with no temporary or journal left. A save that leaves
// out the sync of a file it changed must be caught.
#include "core/session_log.h"
#include "core/session_results.h"
#include "door/door_info.h"
#include "machine/cards.h"
#include "machine/play_machine.h"
#include "platform/atomic_file.h"
#include "platform/fault_point.h"
#include "records/score_file.h"
#include "records/update_score_file.h"
#include "support/door_state.h"
#include "support/power_cut.h"
#include "tournament/daily_event.h"
#include "tournament/pending_runs.h"
#include "tournament/status_screens.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_session.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace tournament_test;
using test_support::DirectoryImage;

constexpr const char* LOG_FILE = "sessions.log";

// The files whose bytes are the door's data, as against its journals, lock and log.
const std::set<std::string> DATA_FILES = { records::SCORE_FILE, tournament::TOURNAMENT_INFO_FILE,
    tournament::PLAYERS_FILE, tournament::HISTORY_FILE, tournament::TEMPORARY_HISTORY_FILE };

DirectoryImage files_here()
{
    test_support::PowerCutRecorder look; // everything there, read as it is
    return look.images().front();
}

DirectoryImage data_part(const DirectoryImage& image)
{
    DirectoryImage data;
    for (const auto& [name, bytes] : image) {
        if (DATA_FILES.contains(name))
            data[name] = bytes;
    }
    return data;
}

struct Scenario {
    const char* what;
    std::function<void()> plant; // the files before the run
    std::function<void()> run; // the run, in this process
};

class PowerCut : public TournamentSession {
protected:
    // An empty directory, and the door's state as at a run's start.
    void start_afresh()
    {
        test_support::lay_out_working_directory({});
        test_support::reset_door_state();
        door::door_info.colour = 1;
        door::door_info.screen_display = true;
        door::door_info.minutes_granted = 60;
        door::door_info.open_time = "12:00:00";
        door::SET_ANSI(1);
        machine::session_bankroll = machine::STARTING_BANKROLL;
        machine::SESSION_HANDS = {};
        tournament::tournament_status = tournament::TS_NONE;
        core::session_log.path = LOG_FILE;
    }

    // What the next run does first, whatever it is: a caller's session or a daily run.
    static void next_run() { core::finish_pending_session_end(); }

    // The cuts of the scenario's run that the next run does not bring to the files before or
    // after it, each named; none when the run survives a power cut anywhere.
    std::vector<std::string> cuts_not_recovered(
        const Scenario& scenario, const std::function<bool(const std::string&)>& sync_lost = {})
    {
        start_afresh();
        scenario.plant();
        const DirectoryImage before = data_part(files_here());
        scenario.run();
        next_run();
        const DirectoryImage after = data_part(files_here());
        EXPECT_NE(before, after) << "the run changes something";

        start_afresh();
        scenario.plant();
        std::vector<DirectoryImage> images;
        {
            test_support::PowerCutRecorder recorder(sync_lost);
            scenario.run();
            images = recorder.images();
        }
        EXPECT_GT(images.size(), 10u) << "the run's file calls were watched";

        std::vector<std::string> problems;
        for (std::size_t call = 0; call < images.size(); ++call) {
            start_afresh();
            test_support::lay_out_working_directory(images[call]);
            next_run();
            const DirectoryImage left = files_here();
            const DirectoryImage data = data_part(left);
            const std::string cut = "cut after file call " + std::to_string(call) + ": ";
            if (data != before && data != after)
                problems.push_back(cut + "the files are neither as they were nor as the run leaves them");
            for (const auto& [name, bytes] : left) {
                if (!DATA_FILES.contains(name) && name != LOG_FILE && name != records::DATA_LOCK_FILE)
                    problems.push_back(cut + name + " was left behind");
            }
        }
        // A cut after the run's last call is no cut at all.
        if (!images.empty() && data_part(images.back()) != after)
            problems.push_back("the run's last call leaves the files short of what it made");
        return problems;
    }

    void expect_every_cut_recovered(const Scenario& scenario)
    {
        SCOPED_TRACE(scenario.what);
        for (const std::string& problem : cuts_not_recovered(scenario))
            ADD_FAILURE() << problem;
    }
};

// ---- The runs ----

void plant_tournament(int duration, int auto_restart, int days_elapsed)
{
    ASSERT_TRUE(platform::replace_file_atomically(tournament::TOURNAMENT_INFO_FILE,
        tournament::TOURNAMENT_INFO { "March 1, 1994", static_cast<std::int16_t>(duration),
            static_cast<std::int16_t>(auto_restart), static_cast<std::int16_t>(days_elapsed) }
            .encode()));
}

void plant_text(const char* name, const std::string& bytes)
{
    ASSERT_TRUE(
        platform::replace_file_atomically(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

void plant_players_and_history(int winners)
{
    plant_text(tournament::PLAYERS_FILE,
        player_bytes("Ann", 700, 1) + player_bytes("Bob", 200, 0) + player_bytes("Cy", 90, 1));
    plant_text(tournament::HISTORY_FILE, history_bytes(winners));
}

void plant_records()
{
    records::SCORE_RECORDS record;
    record.highest_bankroll_name = "Old Timer";
    record.highest_bankroll_text = "900";
    ASSERT_TRUE(platform::replace_file_atomically(records::SCORE_FILE, record.encode()));
}

// A caller (who joins when asked) plays to $250 with a four of a kind and looks at the records.
void run_session_of(const char* caller)
{
    door::door_info.caller_name = caller;
    test_support::caller_types("y y ");
    core::finish_pending_session_end();
    tournament::JOIN_TOURNAMENT();
    machine::session_bankroll = 250;
    machine::SESSION_HANDS.four_of_a_kind = 1;
    test_support::caller_types(" n ");
    test_support::sent_to_caller_during([] {
        core::SAVE_SESSION_RESULTS();
        tournament::SHOW_TOURNAMENT_STATUS(tournament::StatusMoment::at_end);
    });
    core::LOG_SESSION_END(0);
}

void run_daily()
{
    core::LOG_DAILY_RUN(tournament::RUN_TOURNAMENT_EVENT());
}

const Scenario A_NEW_PLAYER { "a new player appended, score.fil rewritten",
    [] {
        plant_tournament(5, 1, 2);
        plant_players_and_history(3);
        plant_records();
    },
    [] { run_session_of("New Caller"); } };

TEST_F(PowerCut, ASessionsEndIsWhollyMadeOrWhollyUndone)
{
    const Scenario sessions[] = {
        A_NEW_PLAYER,
        { "a player's total rewritten in place",
            [] {
                plant_tournament(5, 1, 2);
                plant_players_and_history(3);
                plant_records();
            },
            [] { run_session_of("Bob"); } },
        { "the first player of a tournament, and the first score.fil", [] { plant_tournament(5, 1, 2); },
            [] { run_session_of("New Caller"); } },
    };
    for (const Scenario& scenario : sessions)
        expect_every_cut_recovered(scenario);
}

TEST_F(PowerCut, ADailyRunIsWhollyMadeOrWhollyUndone)
{
    const Scenario days[] = {
        { "a counted day",
            [] {
                plant_tournament(5, 1, 2);
                plant_players_and_history(3);
            },
            run_daily },
        { "the last day, a full history trimmed, the next tournament begun",
            [] {
                plant_tournament(3, 1, 2);
                plant_players_and_history(10);
            },
            run_daily },
        { "the last day, tournament play over",
            [] {
                plant_tournament(3, 0, 2);
                plant_players_and_history(4);
            },
            run_daily },
    };
    for (const Scenario& scenario : days)
        expect_every_cut_recovered(scenario);
}

// The sweep itself must catch a save that forgets a sync: with the syncs of score.fil or of
// tournmnt.ply counting for nothing, the journal goes while the file's new bytes are not on the
// disk, and some cut finds the file neither old nor new.
TEST_F(PowerCut, ASaveThatLeavesOutASyncIsCaught)
{
    for (const char* forgotten : { records::SCORE_FILE, tournament::PLAYERS_FILE }) {
        SCOPED_TRACE(forgotten);
        const std::string name = forgotten;
        EXPECT_FALSE(
            cuts_not_recovered(A_NEW_PLAYER, [&](const std::string& file) { return file == name; }).empty());
    }
}

} // namespace
