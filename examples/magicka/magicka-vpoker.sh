#!/bin/sh
# Vorlane Poker for Magicka, which runs a door as `COMMAND NODE SOCKET` and names no drop file:
# this wrapper finds the node's drop file and hands it to run-vpoker.sh. Copy it into the
# door's data directory beside door.cfg and run-vpoker.sh, and name it alone as the door's
# `command =` (in stdio mode the whole string is the program's path: no arguments fit there).
#
# With `stdio = true` and `codepage = CP437` (the way that also serves UTF-8 callers: Magicka
# converts), the door plays on its standard input and output with door.sys. In socket mode
# (`stdio = false`) it reads door32.sys, whose line 2 is the caller's raw telnet socket, and
# adds --telnet: Magicka runs a socket-mode command through the shell, so one door entry picks
# it with `command = VPOKER_MAGICKA_IO=socket /path/to/magicka-vpoker.sh` (doors.ini beside
# this file). Socket mode serves CP437 callers only.
#
# MAGICKA_NODE_DIRECTORY is where Magicka writes the node's drop files (door.sys, door32.sys,
# in lower case): the BBS Path of bbs.ini followed by /node%s, %s standing for the node number.
# The default is right for a BBS Path of /home/magicka. Options for every session
# (--log=vpoker.log, --all-nodes) go at the end of both exec lines.
set -eu
node=${1:?usage: magicka-vpoker.sh NODE [SOCKET]}
io=${VPOKER_MAGICKA_IO:-stdio}
directory_pattern=${MAGICKA_NODE_DIRECTORY:-/home/magicka/node%s}
# shellcheck disable=SC2059 # the pattern is the sysop's own
directory=$(printf "$directory_pattern" "$node")
here=$(dirname "$0")
case $io in
socket) exec "$here/run-vpoker.sh" "$node" "$directory/door32.sys" --telnet ;;
*) exec "$here/run-vpoker.sh" "$node" "$directory/door.sys" ;;
esac
