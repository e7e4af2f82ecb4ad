// A full or failing disk under the runs that change the shared files: a caller's session (join,
// play, records, history), a counted day and a last day, each with one file call failed
// (every write, pwrite, open, fsync, rename, link, unlink and ftruncate in turn, with ENOSPC
// and with EIO) and then a clean run. Every data file must stay as it was or become what the
// run without a fault makes of it, nothing may be counted twice or lost once committed, no
// temporary, journal or lock may be left, and the sysop's log may never claim a save that did
// not happen. The runs are driven in this process, so that the sweep takes seconds.
#include "core/node_lock.h"
#include "core/session_log.h"
#include "core/session_results.h"
#include "door/door_info.h"
#include "drivers/serial_driver.h"
#include "machine/cards.h"
#include "machine/play_machine.h"
#include "platform/atomic_file.h"
#include "platform/change_journal.h"
#include "platform/data_lock.h"
#include "platform/durable_steps.h"
#include "platform/fault_point.h"
#include "records/records_screen.h"
#include "records/score_file.h"
#include "records/update_score_file.h"
#include "support/door_state.h"
#include "tournament/daily_event.h"
#include "tournament/pending_runs.h"
#include "tournament/status_screens.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_session.h"

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace tournament_test;
using platform::FileCall;
using Files = std::map<std::string, std::string>;

constexpr const char* LOG_FILE = "sessions.log";
// Far more calls of one kind than any of these runs makes.
constexpr int MOST_CALLS = 200;

// The files whose bytes are the door's data, as against its journals and lock.
const std::set<std::string> DATA_FILES = { records::SCORE_FILE, tournament::TOURNAMENT_INFO_FILE,
    tournament::PLAYERS_FILE, tournament::HISTORY_FILE, tournament::TEMPORARY_HISTORY_FILE };

std::vector<std::string> names_here()
{
    std::vector<std::string> names;
    DIR* listing = opendir(".");
    while (listing != nullptr) {
        const dirent* entry = readdir(listing);
        if (entry == nullptr)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (listing != nullptr)
        closedir(listing);
    return names;
}

std::string contents_of(const std::string& name)
{
    const auto bytes = platform::read_whole_file(name, 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(unreadable)";
}

// The data files and their bytes (a missing file is absent from the map).
Files data_files()
{
    Files files;
    for (const std::string& name : names_here()) {
        if (DATA_FILES.contains(name))
            files[name] = contents_of(name);
    }
    return files;
}

std::optional<std::string> file_in(const Files& files, const std::string& name)
{
    const auto found = files.find(name);
    return found == files.end() ? std::nullopt : std::make_optional(found->second);
}

// The files a pending journal changes.
std::set<std::string> files_in_journal(const std::string& journal)
{
    std::set<std::string> names;
    const auto bytes = platform::read_whole_file(journal, 1 << 20);
    std::string label;
    std::vector<platform::FileChange> changes;
    if (bytes && platform::decode_journal(*bytes, label, changes)) {
        for (const auto& change : changes)
            names.insert(change.file);
    }
    return names;
}

std::string last_log_line()
{
    const std::string log = contents_of(LOG_FILE);
    if (log == "(unreadable)")
        return {};
    const std::size_t end = log.rfind('\n');
    if (end == std::string::npos)
        return {};
    const std::size_t start = log.rfind('\n', end - 1);
    return log.substr(
        start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// Keys from the caller, queued before the operations that read them.
void keys(std::string_view typed)
{
    test_support::caller_types(typed);
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// What a run's log line claims: that everything was saved, that nothing was changed, or neither.
enum class Claim { all_saved, nothing_changed, partly };

struct Scenario {
    const char* what;
    std::function<void()> plant; // the files before the run
    std::function<void()> run; // the run, in this process
    std::function<Claim(const std::string& line)> claim; // what its log line says was saved
};

class DiskFaults : public TournamentSession {
protected:
    void SetUp() override
    {
        TournamentSession::SetUp();
        platform::reset_fault_point();
    }
    void TearDown() override
    {
        platform::reset_fault_point();
        TournamentSession::TearDown();
    }

    // An empty directory with the scenario's files, and the caller's session state at start.
    void start_afresh(const Scenario& scenario)
    {
        for (const std::string& name : names_here())
            directory.remove(name);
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
        scenario.plant();
    }

    // What a clean run does first, as the next caller's session or the next daily run would.
    static void clean_run() { core::finish_pending_session_end(); }

    // The files a scenario leaves when nothing fails.
    Files fault_free(const Scenario& scenario)
    {
        start_afresh(scenario);
        scenario.run();
        EXPECT_FALSE(platform::fault_point().fired);
        EXPECT_EQ(scenario.claim(last_log_line()), Claim::all_saved) << last_log_line();
        clean_run();
        return data_files();
    }

    // One run with the chosen call failed; false when the run made fewer calls of that kind.
    bool faulted(
        const Scenario& scenario, FileCall kind, int call, int error, const Files& before, const Files& after)
    {
        start_afresh(scenario);
        // Calls are counted from the start of the run.
        platform::reset_fault_point();
        platform::fault_point().fail_kind = kind;
        platform::fault_point().fail_call = call;
        platform::fault_point().error = error;
        scenario.run();
        const bool fired = platform::fault_point().fired;
        platform::reset_fault_point();
        EXPECT_FALSE(platform::holding_data_files_lock()) << "the lock outlived the run";

        const Files left = data_files();
        const std::string line = last_log_line();
        const Claim claim = scenario.claim(line);
        std::set<std::string> names;
        for (const Files* files : { &before, &after, &left })
            for (const auto& [name, bytes] : *files)
                names.insert(name);
        // What a journal holds is committed: the clean run makes it, once. Until then a file it
        // changes in several places may be part way.
        std::set<std::string> committed = files_in_journal(records::SESSION_END_JOURNAL);
        committed.merge(files_in_journal(tournament::DAILY_RUN_JOURNAL));
        for (const std::string& name : names) {
            const auto now = file_in(left, name);
            if (!committed.contains(name)) {
                EXPECT_TRUE(now == file_in(before, name) || now == file_in(after, name))
                    << name << " is neither as it was nor as the run makes it";
            }
            if (claim == Claim::all_saved) {
                EXPECT_EQ(now, file_in(after, name))
                    << name << ": the log claims a save that did not happen: " << line;
            }
            if (claim == Claim::nothing_changed) {
                EXPECT_EQ(now, file_in(before, name)) << name << ": the log says nothing changed: " << line;
            }
        }

        clean_run();
        const Files cleaned = data_files();
        for (const std::string& name : names) {
            const auto now = file_in(cleaned, name);
            EXPECT_TRUE(now == file_in(before, name) || now == file_in(after, name))
                << name << " after the clean run";
            if (committed.contains(name)) {
                EXPECT_EQ(now, file_in(after, name)) << name << ": a committed change was lost";
            }
        }
        for (const std::string& name : names_here()) {
            EXPECT_TRUE(DATA_FILES.contains(name) || name == LOG_FILE || name == records::DATA_LOCK_FILE)
                << name << " was left behind";
        }
        return fired;
    }

    void sweep(const Scenario& scenario)
    {
        SCOPED_TRACE(scenario.what);
        start_afresh(scenario);
        const Files before = data_files();
        const Files after = fault_free(scenario);
        ASSERT_NE(before, after) << "the run changes something";
        for (std::size_t kind = 0; kind < platform::FILE_CALL_KINDS; ++kind) {
            for (int error : { ENOSPC, EIO }) {
                int call = 1;
                for (; call <= MOST_CALLS; ++call) {
                    SCOPED_TRACE(std::string(platform::FILE_CALL_NAMES[kind]) + " call "
                        + std::to_string(call) + (error == EIO ? " EIO" : " ENOSPC"));
                    if (!faulted(scenario, static_cast<FileCall>(kind), call, error, before, after))
                        break;
                    if (::testing::Test::HasFailure())
                        return;
                }
                EXPECT_LT(call, MOST_CALLS);
            }
        }
    }
};

// ---- The three runs ----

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

// A caller (who joins when asked) plays to $250 with a four of a kind, looks at the records and
// the history.
void run_session_of(const char* caller)
{
    door::door_info.caller_name = caller;
    keys("y y ");
    core::finish_pending_session_end();
    tournament::JOIN_TOURNAMENT();
    machine::session_bankroll = 250;
    machine::SESSION_HANDS.four_of_a_kind = 1;
    keys(" y ");
    test_support::sent_to_caller_during([] {
        core::SAVE_SESSION_RESULTS();
        tournament::SHOW_TOURNAMENT_STATUS(tournament::StatusMoment::at_end);
    });
    core::LOG_SESSION_END(0);
}

void run_session()
{
    run_session_of("New Caller");
}

Claim session_claim(const std::string& line)
{
    if (!contains(line, "save-error=") && contains(line, "tournament=counted"))
        return Claim::all_saved;
    // The player's record is counted while score.fil, which could not be read, was left out.
    if (contains(line, "tournament=counted")) {
        EXPECT_TRUE(contains(line, "save-error=\"score.fil: ")) << line;
        EXPECT_FALSE(contains(line, "tournmnt")) << line;
    }
    return Claim::partly;
}

void run_daily()
{
    core::LOG_DAILY_RUN(tournament::RUN_TOURNAMENT_EVENT());
}

Claim daily_claim(const std::string& line)
{
    // A log that could not take its line claims nothing.
    if (line.empty())
        return Claim::partly;
    if (contains(line, "nothing changed"))
        return Claim::nothing_changed;
    if (contains(line, "not finished"))
        return Claim::partly;
    EXPECT_TRUE(contains(line, "day 3 of 5") || contains(line, "tournament ended")) << line;
    return Claim::all_saved;
}

TEST_F(DiskFaults, ASessionSavesAllOrTellsTheSysopWhatItCouldNot)
{
    const auto plant_records = [] {
        records::SCORE_RECORDS record;
        record.highest_bankroll_name = "Old Timer";
        record.highest_bankroll_text = "900";
        const auto bytes = record.encode();
        ASSERT_TRUE(platform::replace_file_atomically(records::SCORE_FILE, bytes));
    };
    const Scenario sessions[] = {
        { "a new player appended",
            [&] {
                plant_tournament(5, 1, 2);
                plant_players_and_history(3);
                plant_records();
            },
            run_session, session_claim },
        { "a player's total rewritten in place",
            [&] {
                plant_tournament(5, 1, 2);
                plant_players_and_history(3);
                plant_records();
            },
            [] { run_session_of("Bob"); }, session_claim },
        { "the first player of a tournament, and the first score.fil", [] { plant_tournament(5, 1, 2); },
            run_session, session_claim },
    };
    for (const Scenario& scenario : sessions)
        sweep(scenario);
}

TEST_F(DiskFaults, ACountedDayIsCountedOnceOrNotAtAll)
{
    sweep({ "a counted day",
        [] {
            plant_tournament(5, 1, 2);
            plant_players_and_history(3);
        },
        run_daily, daily_claim });
}

TEST_F(DiskFaults, TheLastDayFilesItsWinnerOnceOrNotAtAll)
{
    const Scenario last_days[] = {
        { "the last day, a full history trimmed, the next tournament begun",
            [] {
                plant_tournament(3, 1, 2);
                plant_players_and_history(10);
            },
            run_daily, daily_claim },
        { "the last day, tournament play over",
            [] {
                plant_tournament(3, 0, 2);
                plant_players_and_history(4);
            },
            run_daily, daily_claim },
    };
    for (const Scenario& scenario : last_days)
        sweep(scenario);
}

} // namespace

// ---- The faults one by one ----

// Fails the chosen call of the next run only.
void fail_next(FileCall kind, int call, int error)
{
    platform::reset_fault_point();
    platform::fault_point().fail_kind = kind;
    platform::fault_point().fail_call = call;
    platform::fault_point().error = error;
}

void on_day(int day)
{
    // Day 0 is March 7, 1994, as in the other tournament tests.
    const std::string start = "1994-03-0" + std::to_string(7 + day) + "T12:00:00";
    ASSERT_EQ(platform::clock().configure("1", start.c_str()), "");
}

tournament::TOURNAMENT_PLAYER player_named(const std::string& name)
{
    const std::string bytes = contents_of(tournament::PLAYERS_FILE);
    const auto found
        = tournament::find_player_in(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name);
    return found ? found->player : tournament::TOURNAMENT_PLAYER {};
}

// A caller who is a player already plays one session to the bankroll.
void play_as(const std::string& name, std::int32_t bankroll)
{
    door::door_info.caller_name = name;
    keys("  ");
    core::finish_pending_session_end();
    tournament::JOIN_TOURNAMENT();
    machine::session_bankroll = bankroll;
    test_support::sent_to_caller_during([] { core::SAVE_SESSION_RESULTS(); });
    core::LOG_SESSION_END(0);
}

// A daily run whose journal could not be removed once its changes were made left it behind; a
// session then counted a player. The next daily run must not make the old day again over the
// session's result, on a counted day or on the last (where it would file the wrong winner).
TEST_F(DiskFaults, ASessionAfterAStoppedDailyRunKeepsItsResult)
{
    struct Case {
        const char* what;
        int duration;
    };
    for (const Case& c : { Case { "then a counted day", 5 }, Case { "then the last day", 2 } }) {
        SCOPED_TRACE(c.what);
        start_afresh({ "",
            [&c] {
                plant_tournament(c.duration, 1, 0);
                plant_text(tournament::PLAYERS_FILE, player_bytes("Ann", 44, 1) + player_bytes("Bob", 50, 1));
            },
            {}, {} });
        on_day(0);
        fail_next(FileCall::unlink, 1, EIO);
        run_daily();
        ASSERT_TRUE(platform::fault_point().fired);
        ASSERT_TRUE(directory.exists(tournament::DAILY_RUN_JOURNAL)) << "the journal is left";
        platform::reset_fault_point();

        play_as("Ann", 88);
        EXPECT_TRUE(contains(last_log_line(), "tournament=counted")) << last_log_line();
        EXPECT_FALSE(directory.exists(tournament::DAILY_RUN_JOURNAL)) << "the session finished it first";
        EXPECT_EQ(player_named("Ann").bankroll, 132);

        on_day(1);
        run_daily();
        if (c.duration == 5) {
            EXPECT_EQ(player_named("Ann").bankroll, 132) << "the session's day is kept";
        } else {
            const auto winners = tournament::read_history();
            ASSERT_EQ(winners.size(), 1u);
            EXPECT_EQ(winners[0].winner_name, "Ann");
            EXPECT_EQ(winners[0].bankroll, 132);
        }
    }
}

// Each change the runs make, failed on its own: the journal stays, and the next run makes every
// change of it, so the files end as a run without a fault leaves them.
TEST_F(DiskFaults, AFailedChangeLeavesItsJournalForTheNextRun)
{
    struct Case {
        const char* what;
        Scenario scenario;
        FileCall kind;
        int call;
        const char* failed_file; // unchanged after the faulted run
    };
    const Scenario last_day { "the last day",
        [] {
            plant_tournament(3, 0, 2);
            plant_players_and_history(4);
        },
        run_daily, daily_claim };
    const Scenario counted_day { "a counted day",
        [] {
            plant_tournament(5, 1, 2);
            plant_players_and_history(3);
        },
        run_daily, daily_claim };
    const Scenario session { "a session",
        [] {
            plant_tournament(5, 1, 2);
            plant_players_and_history(3);
        },
        run_session, session_claim };
    const Case cases[] = {
        { "the winner's record", last_day, FileCall::pwrite, 1, tournament::HISTORY_FILE },
        { "the removal of the players", last_day, FileCall::unlink, 2, tournament::PLAYERS_FILE },
        { "the rewrite of tournmnt.fil", counted_day, FileCall::rename, 2, tournament::TOURNAMENT_INFO_FILE },
        { "a player's mark", counted_day, FileCall::pwrite, 1, tournament::PLAYERS_FILE },
        { "the player's record", session, FileCall::pwrite, 1, tournament::PLAYERS_FILE },
        { "the rewrite of score.fil", session, FileCall::rename, 2, records::SCORE_FILE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario.what) + ": " + c.what);
        const Files after = fault_free(c.scenario);
        start_afresh(c.scenario);
        const Files before = data_files();
        fail_next(c.kind, c.call, ENOSPC);
        c.scenario.run();
        ASSERT_TRUE(platform::fault_point().fired);
        platform::reset_fault_point();
        EXPECT_EQ(file_in(data_files(), c.failed_file), file_in(before, c.failed_file));
        EXPECT_TRUE(directory.exists(records::SESSION_END_JOURNAL)
            || directory.exists(tournament::DAILY_RUN_JOURNAL));
        EXPECT_NE(c.scenario.claim(last_log_line()), Claim::all_saved) << last_log_line();
        clean_run();
        EXPECT_EQ(data_files(), after);
    }
}

// A daily run stopped after its commit is finished by the next run; when that run is the same
// day's it stops there, and on a later day it goes on to count its own day.
TEST_F(DiskFaults, TheDayAfterAStoppedRunIsCountedTooButTheSameDayIsNot)
{
    struct Case {
        int next_day;
        int days_elapsed_after;
        const char* logged;
    };
    const Case cases[] = {
        { 0, 3, "daily run: finished the stopped run of 1994-03-07, which was today's: day 3 of 5" },
        { 1, 4, "daily run: finished the stopped run of 1994-03-07, then day 4 of 5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        start_afresh({ "",
            [] {
                plant_tournament(5, 1, 2);
                plant_players_and_history(3);
            },
            {}, {} });
        on_day(0);
        // The rewrite of tournmnt.fil, after the journal's.
        fail_next(FileCall::rename, 2, ENOSPC);
        run_daily();
        ASSERT_TRUE(directory.exists(tournament::DAILY_RUN_JOURNAL));
        platform::reset_fault_point();
        on_day(c.next_day);
        run_daily();
        EXPECT_TRUE(contains(last_log_line(), c.logged)) << last_log_line();
        const auto info = tournament::read_tournament_info();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->days_elapsed, c.days_elapsed_after);
        EXPECT_EQ(player_named("Ann").played_today, 0);
    }
}

// A journal of an earlier version keeps no day: it is finished and taken for today's run.
TEST_F(DiskFaults, AnOlderJournalWithoutItsDayIsStillFinished)
{
    plant_tournament(5, 1, 2);
    platform::ChangeSet day;
    const auto counted = tournament::TOURNAMENT_INFO { "March 1, 1994", 5, 1, 3 }.encode();
    day.replace(tournament::TOURNAMENT_INFO_FILE, { counted.begin(), counted.end() });
    const auto bytes = platform::encode_changes(day.changes());
    plant_text(tournament::DAILY_RUN_JOURNAL, std::string(bytes.begin(), bytes.end()));
    core::session_log.path = LOG_FILE;
    run_daily();
    EXPECT_EQ(tournament::read_tournament_info()->days_elapsed, 3);
    EXPECT_FALSE(directory.exists(tournament::DAILY_RUN_JOURNAL));
}

// What killed or failed rewrites and node locks can leave beside the files is removed by the
// next run that takes the lock; a file of the sysop's that only looks alike stays.
TEST_F(DiskFaults, NoTemporaryIsLeftForEver)
{
    plant_text("score.fil.3xYz9Q", "half a rewrite");
    plant_text("tournmnt.ply.0AbCdE", "half a rewrite");
    plant_text("score.fil.backup", "the sysop's");
    core::finish_pending_session_end();
    const std::vector<std::string> left = names_here();
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
        (std::set<std::string> { "score.fil.backup", records::DATA_LOCK_FILE }));
}

// The records screen is on its way to the caller once the journal and its name are on the disk;
// the session's changes and their syncs come after it.
TEST_F(DiskFaults, TheRecordsScreenWaitsOnlyForTheJournal)
{
    start_afresh({ "",
        [] {
            plant_tournament(5, 1, 2);
            plant_players_and_history(3);
        },
        {}, {} });
    door::door_info.caller_name = "Bob";
    keys("  ");
    tournament::JOIN_TOURNAMENT();
    platform::reset_fault_point();
    int syncs_before_the_changes = -1;
    bool screen_queued_at_the_changes = true;
    platform::durable_steps().on_step = [&](std::string_view what) {
        if (what != "change made" || syncs_before_the_changes >= 0)
            return;
        syncs_before_the_changes
            = platform::fault_point().calls_made[static_cast<std::size_t>(FileCall::fsync)];
        // What is still queued has not gone to the line yet.
        screen_queued_at_the_changes = contains(test_support::sent_to_caller(), "PRESS ANY KEY");
    };
    const std::string sent = test_support::sent_to_caller_during([] { core::SAVE_SESSION_RESULTS(); });
    platform::durable_steps().on_step = nullptr;
    EXPECT_TRUE(contains(sent, "PRESS ANY KEY TO CONTINUE"));
    EXPECT_FALSE(screen_queued_at_the_changes) << "the screen went to the line before the changes";
    EXPECT_EQ(syncs_before_the_changes, 2) << "the journal and its directory";
    EXPECT_EQ(player_named("Bob").bankroll, 250);
}

// The node lock is made under a private name and linked into place: a private name whose removal
// failed (or whose maker was killed before it) goes as soon as a run holds the lock.
TEST_F(DiskFaults, ANodeLockLeavesNoPrivateNameBehind)
{
    plant_text("doorbusy.otherhost.4242.tmp", "");
    fail_next(FileCall::unlink, 1, EIO);
    ASSERT_EQ(core::try_node_lock(), core::NodeLockResult::TAKEN);
    EXPECT_TRUE(platform::fault_point().fired) << "this run's own private name could not be removed";
    platform::reset_fault_point();
    std::vector<std::string> left = names_here();
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), (std::set<std::string> { "doorbusy.fil" }));
    core::RELEASE_NODE_LOCK();
    EXPECT_TRUE(names_here().empty());
}
