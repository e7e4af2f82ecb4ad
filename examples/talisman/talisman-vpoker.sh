#!/bin/sh
# Vorlane Poker for Talisman: Talisman runs this script with the node number as its first
# argument (not verified: check what your version passes a door's script) and writes the
# drop file into the node's directory; the script hands both to run-vpoker.sh. Change
# NODE_DIRECTORIES to where your Talisman keeps its node directories.
set -eu
NODE_DIRECTORIES=${NODE_DIRECTORIES:-/talisman/nodes}
node=$1
shift
exec /talisman/doors/vpoker/run-vpoker.sh "$node" "$NODE_DIRECTORIES/$node/door.sys" "$@"
