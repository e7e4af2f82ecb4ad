#!/bin/sh
# A fixed time limit for Vorlane Poker under ENiGMA½, whose DOOR.SYS always grants 256 minutes:
# run as the door's preCmd, it rewrites the drop file's time left (line 18 in seconds, line 19
# in minutes) before the door reads it.
#
#   fixed-time-limit.sh DROP_FILE MINUTES
set -eu
if [ $# -ne 2 ]; then
    echo "usage: fixed-time-limit.sh DROP_FILE MINUTES" >&2
    exit 1
fi
drop_file=$1
minutes=$2
case $minutes in
'' | *[!0-9]*)
    echo "fixed-time-limit.sh: the minutes must be a number, not \"$minutes\"" >&2
    exit 1
    ;;
esac
temporary=$drop_file.vpoker-limit
awk -v minutes="$minutes" '
    { end = sub(/\r$/, "") ? "\r" : "" }
    NR == 18 { print minutes * 60 end; next }
    NR == 19 { print minutes end; next }
    { print $0 end }
' "$drop_file" >"$temporary"
mv "$temporary" "$drop_file"
