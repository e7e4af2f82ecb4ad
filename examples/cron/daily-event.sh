#!/bin/sh
# The daily tournament event of Vorlane Poker, for cron or a BBS's scheduler, and the scores
# bulletins written after it. Copy this script into the door's data directory (beside door.cfg)
# and have it run once a day, as the BBS's user:
#
#   /path/to/data-directory/daily-event.sh [OPTION...]
#
# It changes to the data directory and runs `vpoker TOURNAMENT_EVENT --wait=60` with the
# options given (for example --log=vpoker.log): the door waits for a caller still in the door
# (at most an hour) and goes ahead at once when doorbusy.fil was left by a killed door. Then it
# writes the bulletins scores.ans, scores.asc and scores.html for the BBS to show. Set VPOKER
# to the program's path if it is not /usr/games/vpoker or on PATH.
set -eu

if [ -x /usr/games/vpoker ]; then
    program=${VPOKER:-/usr/games/vpoker}
else
    program=${VPOKER:-vpoker}
fi
cd "$(dirname "$0")"
status=0
"$program" TOURNAMENT_EVENT --wait=60 "$@" || status=$?
for format in ans asc html; do
    "$program" BULLETIN "$format" "scores.$format" || status=1
done
exit $status
