#!/bin/sh
# Starts Vorlane Poker for one caller from a BBS that puts the node number and the drop file's
# path on the door's command line. Copy this script into the door's data directory (beside
# door.cfg) and have the BBS run:
#
#   /path/to/data-directory/run-vpoker.sh NODE DROP_FILE [OPTION...]
#
# The door takes its drop file from line 2 of its configuration file, so each node needs a
# configuration of its own: this script writes nodes/NODE/door.cfg from door.cfg (lines 1 and
# 3 to 6 as they are; line 2 a short link to this caller's drop file, well inside the 58
# characters the door reads), changes to the data directory and runs the door with the
# options that follow. A PCBOARD.SYS is written back through the link, where the BBS expects
# it. Set VPOKER to the program's path if it is not /usr/games/vpoker or on PATH.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: run-vpoker.sh NODE DROP_FILE [OPTION...]" >&2
    exit 1
fi
node=$1
drop_file=$2
shift 2

case $node in
'' | *[!0-9]*)
    echo "run-vpoker.sh: the node must be a number, not \"$node\"" >&2
    exit 1
    ;;
esac
case $drop_file in
/*) ;;
*) drop_file=$(pwd)/$drop_file ;;
esac
# Some BBSes write the drop file's name in lower case on Linux.
if [ ! -e "$drop_file" ]; then
    lower=$(dirname "$drop_file")/$(basename "$drop_file" | tr '[:upper:]' '[:lower:]')
    [ -e "$lower" ] && drop_file=$lower
fi

if [ -x /usr/games/vpoker ]; then
    program=${VPOKER:-/usr/games/vpoker}
else
    program=${VPOKER:-vpoker}
fi

cd "$(dirname "$0")"
if [ ! -f door.cfg ]; then
    echo "run-vpoker.sh: no door.cfg in $(pwd)" >&2
    exit 1
fi

mkdir -p "nodes/$node"
link=nodes/$node/$(basename "$drop_file")
ln -sfn "$drop_file" "$link"
# Line 6 "2" has the door read the drop file as DOOR.SYS itself; any other kind it reads by
# its name.
case $(basename "$drop_file" | tr '[:lower:]' '[:upper:]') in
DOOR.SYS) kind= ;;
*) kind=0 ;;
esac
awk -v drop="$link" -v kind="$kind" '
    NR == 2 { print drop; next }
    NR == 6 && kind != "" { print kind; next }
    { print }
    END { for (line = NR + 1; line <= 6; ++line) print (line == 2 ? drop : line == 6 && kind != "" ? kind : "") }
' door.cfg >"nodes/$node/door.cfg"

exec "$program" "nodes/$node/door.cfg" "$@"
