#!/bin/sh
# Vorlane Poker for Envy, which runs a door's script as `script NODE`: the node number alone,
# with the caller on a pty as standard input and output, in Envy's run directory. Envy writes
# the node's drop files (door.sys, door32.sys, dorinfo1.def, chain.txt, in lower case) into
# TEMP_PATH/NODE/ just before it starts the door; this script hands that door.sys to
# run-vpoker.sh, which changes to the data directory (this script's own) and starts the door.
# Use door.sys: Envy's door32.sys says comm type 0, which the door reads as a local session.
#
# ENVY_TEMP_PATH is the temp path of your Envy's configuration. Options for every session
# (--log=vpoker.log, --all-nodes) go at the end of the exec line: Envy passes none.
set -eu
temp_path=${ENVY_TEMP_PATH:-/home/envy/temp}
if [ $# -lt 1 ]; then
    echo "usage: envy-vpoker.sh NODE" >&2
    exit 1
fi
node=$1
shift
exec "$(dirname "$0")/run-vpoker.sh" "$node" "$temp_path/$node/door.sys" "$@"
