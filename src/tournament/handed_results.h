// A session's result handed in for saving: committed under the node's own name without the data
// files' lock (the point from which it is saved, by this session or whoever next holds the lock),
// then made together with every other result handed in meanwhile by one holder of the lock, in
// one journal and one round of syncs; each result's outcome is left for its session to read.
//
// Why this shape. Sessions of every node end at once; if each took the lock, finished what was
// pending, read, committed and synced its own journal and then made and synced its changes, the
// last of them would wait behind every other's syncs. Here the syncs that make a result safe are
// the session's own and need no lock (its file has a name no other session writes), so the
// records screen goes to the caller after them whatever the other nodes do. Under the lock the
// holder reads score.fil and tournmnt.ply afresh, lays every handed result over them in the order
// they were handed in, and commits the new bytes, the outcomes and the removal of the handed
// files as one journal of whole bytes (session.jnl), which is made as any journal: a holder
// killed at any step leaves either the handed files (nothing made: the next holder makes them)
// or the committed journal (finished by the next holder, giving the same bytes). A result is thus
// laid over the files once: a handed file is gone only when a committed journal holds its result.
// A session that finds its file gone when it gets the lock reads its outcome and is done.
#pragma once

#include "machine/cards.h"
#include "platform/change_journal.h"
#include "platform/file_problem.h"
#include "tournament/tournament_entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tournament {

struct HANDED_RESULT {
    std::string caller_name;
    std::int32_t bankroll = 0;
    machine::SESSION_HANDS_FLAGS hands;
    std::string end_date; // the session's end, as score.fil keeps it
    bool counts = false; // a player whose session is to be added to the tournament total
    std::int64_t handed_at = 0; // seconds since the epoch: results are made in this order
    // The tournament the caller joined, as tournmnt.fil named it at the session's start: a result
    // is added only to that tournament, never to one erased or begun anew meanwhile.
    JoinedTournament joined;

    std::vector<std::uint8_t> encode() const;
    static std::optional<HANDED_RESULT> decode(const std::vector<std::uint8_t>& bytes);
};

// What a handed result came to, as its session reads it back.
struct RESULT_OUTCOME {
    bool played_today = false; // the player's day was counted already: the total is unchanged
    // Why the result's tournament part was left out (the tournament the caller joined is gone or
    // another one now, or the caller's record went with it): the records are made all the same.
    platform::FileProblem problem;
    std::vector<std::uint8_t> encode() const;
    static std::optional<RESULT_OUTCOME> decode(const std::vector<std::uint8_t>& bytes);
};

// The names of a node's handed result and of its outcome. A node's sessions come one after the
// other, and each hands in under the node's first free turn (session.N.jnl, then session.N.1.jnl
// and on), so that a result still waiting for the lock (a lock held past its bound) is never
// written over by the node's next session. The outcome's file is the session's own
// (platform/held_note.h), held from before the result is handed in until it is read: its maker
// writes the outcome into it, and one that nobody holds is removed.
std::string handed_result_file(int node, int turn = 0);
std::string result_outcome_file(int node, int turn = 0);
std::string outcome_file_for(const std::string& result_file);
// The node's first turn with no result there.
std::string free_result_file(int node);

// Commits the result under the name, without the lock: pending once it and its name are on the
// disk, not_committed when not (or when something has the name, which is never written over).
platform::CommitResult hand_in_result_as(const std::string& file, const HANDED_RESULT& result);
// The same under the node's first name.
platform::CommitResult hand_in_result(int node, const HANDED_RESULT& result);

// With the lock held and nothing else pending: every handed result made at once. Made when there
// were none.
platform::CommitResult make_handed_results();

// The outcomes of sessions that are gone (killed before they read theirs), which nobody holds:
// removed by the daily run (and a node's own by the node's next session), so that the saves of
// the nodes never open one another's.
void remove_left_outcomes();

// True when some handed result waits to be made; asked without the lock.
bool handed_results_waiting();
// The names of the handed results that wait, for the sysop's check.
std::vector<std::string> waiting_result_files();

} // namespace tournament
