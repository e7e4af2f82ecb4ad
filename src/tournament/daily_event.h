// The daily tournament event: the run the BBS schedules once a day. It counts the tournament's
// days, clears the players' marks for the new day, and on the last day files the winner in the
// history and ends the tournament or starts the next one. It shows nothing.
#pragma once

#include <optional>
#include <string>

#include "platform/file_problem.h"
#include "tournament/tournament_files.h"

namespace tournament {

// What one daily run did, for the sysop's log.
struct DailyRunReport {
    enum class Outcome {
        no_tournament, // no tournmnt.fil
        unreadable, // tournmnt.fil there but without a whole record: nothing changed
        day_counted, // `info` is the counted day
        ended, // the winner filed, tournament play over
        begun_again, // the winner filed, `info` the next tournament
        finished_only, // a run stopped earlier today was finished, and that was today's run
        not_made, // nothing changed: `problem` says why
        pending, // committed, but a change could not be made: the next run makes it
    };
    Outcome outcome = Outcome::no_tournament;
    // A run stopped on an earlier day (or today, with finished_only) was finished first.
    bool finished_stopped_run = false;
    std::string stopped_run_day;
    TOURNAMENT_INFO info;
    platform::FileProblem problem;
};

// One daily run over the tournament files in the working directory, under the data files'
// lock, after every pending journal is finished. Nothing is shown; the report says what
// happened. A tournament file that is there but cannot be read changes nothing, so that the
// next run can do the day whole.
DailyRunReport RUN_TOURNAMENT_EVENT();

// The winner of the tournament that ends now: its start date from tournmnt.fil, today as the
// stop date, and the leader of tournmnt.ply. Nothing when either file has no whole record.
std::optional<TOURNAMENT_WINNER> PICK_TOURNAMENT_WINNER();

} // namespace tournament
