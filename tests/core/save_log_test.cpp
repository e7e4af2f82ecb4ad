// What the session log says of each file of a session's save, from saves run in this process:
// with the open of one file failed, a score.fil that cannot be read is left out while the
// player's result is still counted, and a tournmnt.ply that cannot be read the other way round;
// a tournmnt.fil that cannot be looked at when the session begins is named; and a tournament
// erased or begun anew while the caller plays gets no record of the session. The line says of
// each file what became of it.
#include "core/session_log.h"
#include "core/session_results.h"
#include "door/door_info.h"
#include "machine/cards.h"
#include "machine/play_machine.h"
#include "platform/atomic_file.h"
#include "platform/fault_point.h"
#include "records/score_file.h"
#include "support/door_state.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_files.h"
#include "tournament/tournament_session.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace tournament_test;

std::string bytes_of(const char* name)
{
    const auto bytes = platform::read_whole_file(name, 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(unreadable)");
}

class SaveLog : public TournamentSession {
protected:
    void TearDown() override
    {
        platform::reset_fault_point();
        TournamentSession::TearDown();
    }

    // Bob, a player, ends a session at $250 with the chosen open of the save failed; the line
    // the session's end would log.
    std::string save_with_open_failed(int call, int error)
    {
        for (const char* name : { records::SCORE_FILE, tournament::PLAYERS_FILE, "session.jnl" })
            directory.remove(name);
        test_support::reset_door_state();
        door::door_info.caller_name = "Bob";
        write(tournament::TOURNAMENT_INFO_FILE, info_bytes("March 1, 1994", 5, 1, 2));
        write(tournament::PLAYERS_FILE, player_bytes("Ann", 700, 1) + player_bytes("Bob", 200, 0));
        records::SCORE_RECORDS old;
        old.highest_bankroll_name = "Old Timer";
        old.highest_bankroll_text = "900";
        const auto record = old.encode();
        write(records::SCORE_FILE, std::string(record.begin(), record.end()));
        test_support::caller_types("  ");
        tournament::JOIN_TOURNAMENT();
        machine::session_bankroll = 250;
        machine::SESSION_HANDS.four_of_a_kind = 1;
        platform::reset_fault_point();
        platform::fault_point().fail_kind = platform::FileCall::open;
        platform::fault_point().fail_call = call;
        platform::fault_point().error = error;
        test_support::sent_to_caller_during([] { core::SAVE_SESSION_RESULTS(); });
        fired = platform::fault_point().fired;
        platform::reset_fault_point();
        core::finish_pending_session_end();
        return core::session_end_fields(0);
    }

    bool fired = false;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(SaveLog, EachFileOfTheSaveIsLoggedAsItWent)
{
    const auto counted_bob = player_bytes("Ann", 700, 1) + player_bytes("Bob", 450, 1);
    for (int error : { EIO, ENOSPC }) {
        const std::string reason = std::strerror(error);
        bool scores_unread = false;
        bool players_unread = false;
        for (int call = 1;; ++call) {
            SCOPED_TRACE("open " + std::to_string(call) + " " + reason);
            const std::string line = save_with_open_failed(call, error);
            if (!fired)
                break;
            // A failed open after the commit leaves the journal for the next run (pending); the
            // reads of the files before it are the ones that leave a file out.
            const bool committed = contains(line, " tournament=pending ");
            if (!committed && contains(line, "save-error=\"score.fil: " + reason + "\"")) {
                scores_unread = true;
                EXPECT_TRUE(contains(line, " tournament=counted ")) << line;
                EXPECT_EQ(file(tournament::PLAYERS_FILE), counted_bob) << "the record is written";
                EXPECT_TRUE(contains(bytes_of(records::SCORE_FILE), "Old Timer")) << "score.fil is left";
            }
            if (!committed && contains(line, "save-error=\"tournmnt.ply: " + reason + "\"")) {
                players_unread = true;
                EXPECT_TRUE(contains(line, " tournament=not-counted ")) << line;
                EXPECT_EQ(file(tournament::PLAYERS_FILE),
                    player_bytes("Ann", 700, 1) + player_bytes("Bob", 200, 0));
                EXPECT_TRUE(contains(bytes_of(records::SCORE_FILE), "Bob")) << "score.fil is saved";
            }
        }
        EXPECT_TRUE(scores_unread) << "some open reads score.fil";
        EXPECT_TRUE(players_unread) << "some open reads tournmnt.ply";
    }
}

// The stat of tournmnt.fil at the start fails (a link to itself is the one failure that root
// meets as well): the session plays without the tournament, and the log says why.
TEST_F(SaveLog, ATournamentFileThatCannotBeLookedAtIsNamed)
{
    ASSERT_EQ(symlink(tournament::TOURNAMENT_INFO_FILE,
                  directory.file_path(tournament::TOURNAMENT_INFO_FILE).c_str()),
        0);
    door::door_info.caller_name = "Bob";
    test_support::caller_types(" ");
    EXPECT_EQ(tournament::JOIN_TOURNAMENT(), tournament::TS_NONE);
    test_support::sent_to_caller_during([] { core::SAVE_SESSION_RESULTS(); });
    const std::string line = core::session_end_fields(0);
    EXPECT_TRUE(
        contains(line, " tournament=none save-error=\"tournmnt.fil: Too many levels of symbolic links\""))
        << line;
    EXPECT_FALSE(contains(line, "reason=")) << "the session played: no early end";
}

// Bob joins the tournament that runs; while he plays it is changed; at the save his result goes
// into it only while it is the same tournament.
TEST_F(SaveLog, AResultIsNeverWrittenIntoAnotherTournament)
{
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        const char* logged; // from " tournament="
        std::string players_after; // "<missing>" when there is none
    };
    const std::string ann_and_bob = player_bytes("Ann", 700, 1) + player_bytes("Bob", 200, 0);
    const Case cases[] = {
        { "a day counted",
            [this] {
                write(tournament::TOURNAMENT_INFO_FILE, info_bytes("March 1, 1994", 5, 1, 3));
                write(tournament::PLAYERS_FILE, player_bytes("Ann", 700, 0) + player_bytes("Bob", 200, 0));
            },
            " tournament=counted", player_bytes("Ann", 700, 0) + player_bytes("Bob", 450, 1) },
        { "erased by the setup tool",
            [this] {
                directory.remove(tournament::TOURNAMENT_INFO_FILE);
                directory.remove(tournament::PLAYERS_FILE);
            },
            " tournament=not-counted save-error=\"tournmnt.fil: gone, the tournament the caller joined has "
            "ended\"",
            "<missing>" },
        { "ended and begun again by the daily run",
            [this] {
                write(tournament::TOURNAMENT_INFO_FILE, info_bytes("March 7, 1994", 5, 1, 0));
                directory.remove(tournament::PLAYERS_FILE);
            },
            " tournament=not-counted save-error=\"tournmnt.fil: holds another tournament than the one the "
            "caller joined\"",
            "<missing>" },
        { "set up anew on the day the old one began, with the same length and restart setting",
            [this] {
                write(tournament::TOURNAMENT_INFO_FILE, info_bytes("March 1, 1994", 5, 1, 0));
                directory.remove(tournament::PLAYERS_FILE);
            },
            " tournament=not-counted save-error=\"tournmnt.ply: no longer holds the caller's record, the "
            "tournament was begun anew\"",
            "<missing>" },
        { "set up anew, the old players left",
            [this] { write(tournament::TOURNAMENT_INFO_FILE, info_bytes("March 1, 1994", 9, 0, 0)); },
            " tournament=not-counted save-error=\"tournmnt.fil: holds another tournament than the one the "
            "caller joined\"",
            ann_and_bob },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name :
            { records::SCORE_FILE, tournament::PLAYERS_FILE, tournament::TOURNAMENT_INFO_FILE })
            directory.remove(name);
        test_support::reset_door_state();
        door::door_info.caller_name = "Bob";
        write(tournament::TOURNAMENT_INFO_FILE, info_bytes("March 1, 1994", 5, 1, 2));
        write(tournament::PLAYERS_FILE, ann_and_bob);
        test_support::caller_types("  ");
        EXPECT_EQ(tournament::JOIN_TOURNAMENT(), tournament::TS_PLAYER);
        machine::session_bankroll = 250;
        c.meanwhile();
        test_support::sent_to_caller_during([] { core::SAVE_SESSION_RESULTS(); });
        const std::string line = core::session_end_fields(0);
        EXPECT_TRUE(line.ends_with(c.logged)) << line;
        EXPECT_EQ(file(tournament::PLAYERS_FILE), c.players_after);
        EXPECT_TRUE(contains(bytes_of(records::SCORE_FILE), "250")) << "score.fil is saved all the same";
    }
}

} // namespace
