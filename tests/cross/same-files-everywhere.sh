#!/usr/bin/env bash
# The data files are the same bytes on every architecture the door is built for. Each build's
# door plays the same script in a data directory of its own, on dates past January 2038: a
# one-day tournament is set up, a caller joins it and quits, the daily event ends it and files
# its winner; score.fil and the tournament files, kept after each step, must be byte for byte
# the same in every directory. Then each door goes on from the files the first one wrote (a
# second session and daily run, a day later): what it writes must again be the same
# everywhere, which it is only if it read them right.
#
#   tests/cross/same-files-everywhere.sh NAME=PROGRAM [NAME=PROGRAM ...]
#
# PROGRAM is the door or a script that runs it (a cross build's build/launch/vpoker). The
# session quits before any deal, so the cards (seeded from entropy) play no part; the clock
# starts at a set moment (VPOKER_CLOCK_START) and the files keep no time finer than the day.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 NAME=PROGRAM NAME=PROGRAM [...]" >&2; exit 2; }
repository=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vpoker-cross.XXXXXX")
door_pid=
cleanup() {
    if [ -n "$door_pid" ]; then kill "$door_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Waits for a text on a screen file while the door runs; bounded by the door's own end and one
# limit of wall time (emulation is slow, and the limit is for a door that hangs).
wait_for() {
    local text=$1 screen=$2 deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
        if grep -qaF -- "$text" "$screen"; then return 0; fi
        kill -0 "$door_pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -qaF -- "$text" "$screen" && return 0
    tr -c '[:print:]\n' '.' <"$screen" | tail -c 2000 >&2
    fail "the door never showed \"$text\""
}

# Starts a command in a directory with its keys from a pipe (file descriptor 3 here).
start() {
    local directory=$1 screen=$2
    shift 2
    keys=$directory/keys
    rm -f "$keys"
    mkfifo "$keys"
    (cd "$directory" && exec "$@" <keys >"$screen" 2>"$screen.errors") &
    door_pid=$!
    exec 3>"$keys"
}
finish() {
    local what=$1 status=0
    wait "$door_pid" || status=$?
    door_pid=
    exec 3>&-
    rm -f "$keys"
    [ "$status" -eq 0 ] || fail "$what ended with exit status $status: $(cat "$2.errors" 2>/dev/null)"
}

# A caller's session at the moment given: joins the tournament, passes its status screen, quits at the machine before any deal and declines the tournament's
# history.
# The clock runs 20 times faster, so the title's pause passes quickly.
session() {
    local program=$1 directory=$2 moment=$3
    start "$directory" "$directory/session.out" env VPOKER_CLOCK_START="$moment" VPOKER_CLOCK_SCALE=20 \
        "$program" door.cfg
    wait_for "join the tournament?" "$directory/session.out"
    printf Y >&3
    wait_for "PRESS ANY KEY TO CONTINUE" "$directory/session.out"
    printf ' ' >&3
    wait_for "edraw Screen" "$directory/session.out"
    printf q >&3
    wait_for "LAST ROYAL FLUSH" "$directory/session.out"
    printf ' ' >&3
    wait_for "VIEW TOURNAMENT HISTORY?" "$directory/session.out"
    printf n >&3
    wait_for "Thanks for playing" "$directory/session.out"
    finish "the session" "$directory/session.out"
}

# The sysop sets up a one-day tournament on a pty, at the moment given.
setup() {
    local program=$1 directory=$2 moment=$3
    start "$directory" "$directory/setup.out" env VPOKER_CLOCK_START="$moment" \
        script -qefc "$(printf '%q TOURNAMENT_SETUP' "$program")" /dev/null
    wait_for "ENTER NEW TOURNAMENT DURATION" "$directory/setup.out"
    printf '1\r' >&3
    wait_for "AFTER THE PREVIOUS ONE IS COMPLETED?" "$directory/setup.out"
    printf 'y' >&3
    finish "TOURNAMENT_SETUP" "$directory/setup.out"
}

daily_run() {
    local program=$1 directory=$2 moment=$3
    (cd "$directory" && VPOKER_CLOCK_START="$moment" "$program" TOURNAMENT_EVENT </dev/null >event.out 2>&1) \
        || fail "TOURNAMENT_EVENT failed: $(cat "$directory/event.out")"
}

# The files that must match: all the records the door keeps (not the screens of the run).
data_files() {
    (cd "$1" && ls score.fil tournmnt.* 2>/dev/null | sort)
}

# Keeps the data files of a build's directory as they are now, as stage STAGE.
keep() {
    local stage=$1 name=$2 directory=$3
    mkdir -p "$scratch/kept/$stage/$name"
    for file in $(data_files "$directory"); do
        cp -p "$directory/$file" "$scratch/kept/$stage/$name/"
    done
}

# Every build's files of a stage are the first build's, byte for byte; the stage has at least
# the files named.
compare_with_first() {
    local stage=$1 first=$2 required=$3
    shift 3
    local files
    files=$(data_files "$scratch/kept/$stage/$first")
    for file in $required; do
        grep -qx "$file" <<<"$files" || fail "$stage: $first left no $file"
    done
    for name in "$@"; do
        [ "$(data_files "$scratch/kept/$stage/$name")" = "$files" ] \
            || fail "$stage: $name left the files $(data_files "$scratch/kept/$stage/$name" | tr '\n' ' '), $first $(tr '\n' ' ' <<<"$files")"
        for file in $files; do
            cmp "$scratch/kept/$stage/$first/$file" "$scratch/kept/$stage/$name/$file" \
                || fail "$stage: $file differs between $first and $name"
        done
    done
    echo "   $stage: $(tr '\n' ' ' <<<"$files")the same on $first and $*"
}

names=()
declare -A programs
for pair in "$@"; do
    name=${pair%%=*}
    programs[$name]=${pair#*=}
    names+=("$name")
done
first=${names[0]}

# A session, then a daily run, on one build's files, what each leaves kept under its label.
session_then_daily_run() {
    local name=$1 directory=$2 session_time=$3 session_label=$4 run_time=$5 run_label=$6
    session "${programs[$name]}" "$directory" "$session_time"
    keep "$session_label" "$name" "$directory"
    daily_run "${programs[$name]}" "$directory" "$run_time"
    keep "$run_label" "$name" "$directory"
}

# Dates past the end of a 32-bit time_t (19 January 2038), in a leap year. The tournament lasts
# a day: the first daily run ends it, files its winner in the history and starts the next.
echo "-- the same script on every build, from 28 February 2040"
for name in "${names[@]}"; do
    directory=$scratch/first/$name
    mkdir -p "$directory"
    cp "$repository/examples/door.cfg" "$repository/examples/remote/DOOR.SYS" "$directory/"
    setup "${programs[$name]}" "$directory" 2040-02-28T21:00:00
    session_then_daily_run "$name" "$directory" 2040-02-28T21:30:00 "a session in a tournament" \
        2040-02-29T00:05:00 "the daily run that ends it"
done
compare_with_first "a session in a tournament" "$first" "score.fil tournmnt.fil tournmnt.ply" "${names[@]:1}"
compare_with_first "the daily run that ends it" "$first" "score.fil tournmnt.fil tournmnt.hst" "${names[@]:1}"

echo "-- every build goes on from the files $first wrote"
for name in "${names[@]}"; do
    directory=$scratch/second/$name
    mkdir -p "$directory"
    for file in $(data_files "$scratch/first/$first"); do
        cp -p "$scratch/first/$first/$file" "$directory/"
    done
    cp "$repository/examples/door.cfg" "$repository/examples/remote/DOOR.SYS" "$directory/"
    session_then_daily_run "$name" "$directory" 2040-02-29T20:00:00 "a session on its files" \
        2040-03-01T00:05:00 "a daily run on its files"
done
compare_with_first "a session on its files" "$first" "score.fil tournmnt.fil tournmnt.ply tournmnt.hst" "${names[@]:1}"
compare_with_first "a daily run on its files" "$first" "score.fil tournmnt.fil tournmnt.hst" "${names[@]:1}"
echo "the data files are the same on ${names[*]}"
