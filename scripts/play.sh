#!/usr/bin/env bash
# `make play`: a local session in this terminal, from a scratch copy of the examples, and then
# one line on how the door ended. The door's own endings (the caller quit, the sysop's F8, a
# time-out) are how a session ends, not failures of the command; a door that could not start
# its session, or did not end as a door does, is one, and the command fails.
#
#   scripts/play.sh BUILD_DIRECTORY [PROGRAM]
#
# PROGRAM, in the build directory, is the door as this machine runs it: vpoker, or a cross
# build's launch/vpoker, which runs it through the emulator.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build=${1:?usage: play.sh BUILD_DIRECTORY [PROGRAM]}
program=${2:-vpoker}
play=$build/play
rm -rf "$play" && mkdir -p "$play" || exit 1
cp examples/door.cfg "$play/door.cfg" && cp examples/local/DOOR.SYS "$play/DOOR.SYS" || exit 1

# The session log says how the session ended; the exit code alone is 0 or 1.
(cd "$play" && exec "../$program" door.cfg --log=play.log)
status=$?
line=$(grep ' session ' "$play/play.log" 2>/dev/null | tail -n 1)
field() { sed -n "s/.* $1=\\([^ ]*\\).*/\\1/p" <<<"$line"; }
end=$(field end)
quoted_field() { sed -n "s/.* $1=\\(\"[^\"]*\"\\).*/\\1/p" <<<"$line"; }
reason=$(quoted_field reason)

case $status in
0 | 1) ;;
*)
    if [ "$status" -gt 128 ]; then
        echo "make play: the door was killed by signal $((status - 128)) (exit code $status)"
    else
        echo "make play: the door failed with exit code $status"
    fi
    exit 1
    ;;
esac

case "$end:$status" in
quit:0) echo "the door ended: the caller quit (exit code 0)" ;;
busy:0) echo "the door ended: another session held the node lock in $play (exit code 0)" ;;
sysop:1) echo "the door ended: the sysop's F8 sent the caller back (exit code 1)" ;;
keyboard-timeout:1) echo "the door ended: no key for 6 minutes, the keyboard time-out (exit code 1)" ;;
time-expired:1) echo "the door ended: the caller's time ran out (exit code 1)" ;;
hang-up:1) echo "the door ended: the terminal went away, a hang-up (exit code 1)" ;;
ended:1) echo "the door ended: a signal (SIGTERM, SIGINT or SIGQUIT) ended the session (exit code 1)" ;;
file-error:1)
    echo "make play: the door could not start its session: ${reason:-a file could not be read} (exit code 1)"
    exit 1
    ;;
*:0)
    # Only a caller who quit, or a node found busy, ends the door with 0.
    echo "the door ended: the caller quit or another node was playing (exit code 0); it wrote no session line to $play/play.log"
    ;;
*)
    if [ -z "$line" ]; then
        echo "make play: the door ended with exit code $status and wrote no session line to $play/play.log"
    else
        echo "make play: the door ended with exit code $status: $line"
    fi
    exit 1
    ;;
esac
save_error=$(quoted_field save-error)
if [ -n "$save_error" ]; then
    echo "make play: the session was not saved: $save_error"
    exit 1
fi
exit 0
