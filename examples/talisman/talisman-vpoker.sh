#!/bin/sh
# Vorlane Poker for Talisman: a RUNDOOR menu item runs this script with the node number as
# its one argument (Talisman's documentation) and Talisman writes the node's drop files into
# TEMP_PATH/NODE/ (as door authors for Talisman describe it; not verified here); the script
# hands that door.sys to run-vpoker.sh, which changes to the data directory (this script's
# own) and starts the door. Set TALISMAN_TEMP_PATH to the temp path of your talisman.ini.
# Options for every session (--log=vpoker.log, --all-nodes) go at the end of the exec line.
set -eu
temp_path=${TALISMAN_TEMP_PATH:-/talisman/temp}
if [ $# -lt 1 ]; then
    echo "usage: talisman-vpoker.sh NODE" >&2
    exit 1
fi
node=$1
shift
exec "$(dirname "$0")/run-vpoker.sh" "$node" "$temp_path/$node/door.sys" "$@"
