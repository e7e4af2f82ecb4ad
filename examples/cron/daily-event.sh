#!/bin/sh
# The daily tournament event of Vorlane Poker, for cron or a BBS's scheduler. Copy this
# script into the door's data directory (beside door.cfg) and have it run once a day:
#
#   /path/to/data-directory/daily-event.sh [OPTION...]
#
# It changes to the data directory, waits for a caller still in the door (at most an hour,
# so that a node lock left by a killed door does not hold the event up for good) and runs
# `vpoker TOURNAMENT_EVENT` with the options given (for example --log=vpoker.log). Set
# VPOKER to the program's path if it is not /usr/games/vpoker or on PATH.
set -eu

if [ -x /usr/games/vpoker ]; then
    program=${VPOKER:-/usr/games/vpoker}
else
    program=${VPOKER:-vpoker}
fi
cd "$(dirname "$0")"
minutes=0
while [ -e doorbusy.fil ] && [ "$minutes" -lt "${VPOKER_EVENT_WAIT_MINUTES:-60}" ]; do
    sleep 60
    minutes=$((minutes + 1))
done
exec "$program" TOURNAMENT_EVENT "$@"
