#!/usr/bin/env bash
# Builds the Debian package from a build directory, checks it with lintian (any error fails),
# unpacks it into a scratch root with dpkg -x and runs what it installed: --version, --help,
# the manual page and every example of its EXAMPLES section as printed, and two short
# sessions of a remote caller fed through a pipe (and one local session at the console, on a
# pty that script(1) makes), set up from the installed examples (one
# started directly, one through the installed run-vpoker.sh as a BBS would start it).
#
#   scripts/package-test.sh BUILD_DIRECTORY
#
# Exits 77 (skipped) where cpack or dpkg is missing; ctest runs it as PackageInstallsAndRuns.
# Where lintian is missing its check is skipped, except in CI (CI=true), where that fails.
# A cross build's package is checked the same way: VPOKER_PACKAGE_ARCH names the architecture
# it must be for, and VPOKER_LAUNCHER the emulator command the installed program runs under
# (the build sets both), as on the board itself.
set -euo pipefail

build=${1:?usage: scripts/package-test.sh BUILD_DIRECTORY}
build=$(cd "$build" && pwd)
for tool in cpack dpkg-deb; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vpoker-package.XXXXXX")
door_pid=
cleanup() {
    if [ -n "$door_pid" ]; then kill "$door_pid" 2>/dev/null || true; fi
    # The sessions played at once, and lintian, still running when a step failed.
    kill $(jobs -p) 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

echo "-- building the package"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack could not build the package"
fi
shopt -s nullglob
packages=("$scratch"/package/vpoker_*.deb)
[ ${#packages[@]} -eq 1 ] || fail "expected one vpoker_*.deb, found: ${packages[*]:-none}"
deb=${packages[0]}
echo "   $(basename "$deb")"

echo "-- control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vpoker ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
architecture=${VPOKER_PACKAGE_ARCH:-$(dpkg --print-architecture)}
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture is '$(field Architecture)', not $architecture"
[[ "$(field Maintainer)" =~ ^Vorlane\ Poker\ developers\ \<[^@\ ]+@[^@\ ]+\>$ ]] \
    || fail "Maintainer is '$(field Maintainer)', not a name and an address"
depends=$(field Depends)
for library in libc6 libstdc++6; do
    [[ $depends == *"$library"* ]] || fail "Depends ('$depends') does not name $library"
done
echo "   Depends: $depends"

# lintian reads the package while the sessions below play (they mostly wait on the door's
# pauses): its verdict is taken at the end.
echo "-- lintian (its verdict at the end)"
lintian_pid=
if command -v lintian >/dev/null; then
    lintian --allow-root "$deb" >"$scratch/lintian.out" 2>&1 &
    lintian_pid=$!
elif [ "${CI:-}" = true ]; then
    fail "lintian is not installed (scripts/ensure-deps.sh --for-tests installs it)"
else
    echo "   skipped: lintian is not installed (scripts/ensure-deps.sh --for-tests installs it)"
fi

echo "-- unpacking into a scratch root"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
contents=$(dpkg-deb --contents "$deb")
for path in usr/games/vpoker usr/share/man/man6/vpoker.6 usr/share/doc/vpoker/README.md \
    usr/share/doc/vpoker/copyright usr/share/doc/vpoker/changelog.gz \
    usr/share/doc/vpoker/docs/bbs-setup.md usr/share/doc/vpoker/docs/sysop-reference.md \
    usr/share/doc/vpoker/examples/synchronet/install-xtrn.ini usr/share/doc/vpoker/examples/enigma/doors-menu.hjson \
    usr/share/doc/vpoker/examples/cron/daily-event.sh \
    usr/share/doc/vpoker/examples/door.cfg usr/share/doc/vpoker/examples/local/DOOR.SYS \
    usr/share/doc/vpoker/examples/remote/DOOR.SYS usr/share/doc/vpoker/examples/run-vpoker.sh; do
    grep -q " \./$path" <<<"$contents" || fail "the package has no /$path"
done
program=$root/usr/games/vpoker
examples=$root/usr/share/doc/vpoker/examples
[ -x "$program" ] || fail "/usr/games/vpoker is not executable"
[ -x "$examples/run-vpoker.sh" ] || fail "run-vpoker.sh is not executable"
games=$root/usr/games
if [ -n "${VPOKER_LAUNCHER:-}" ]; then
    # The program is for another architecture: everything below starts it by a script of
    # the same name that runs it through the emulator, found where the examples look for it.
    games=$scratch/launch
    mkdir -p "$games"
    printf '#!/bin/sh\nexec %s %q "$@"\n' "$VPOKER_LAUNCHER" "$program" >"$games/vpoker"
    chmod +x "$games/vpoker"
    program=$games/vpoker
    echo "   run through: $VPOKER_LAUNCHER"
fi

echo "-- --version, --help and the manual page"
version=$("$program" --version)
[ "$version" = "vpoker (Vorlane Poker) $(field Version)" ] \
    || fail "--version says '$version', the package is version $(field Version)"
"$program" --help | grep -q "^Usage: vpoker DOOR.CFG" || fail "--help shows no usage line"
manual=("$root"/usr/share/man/man6/vpoker.6*)
if command -v man >/dev/null; then
    page=$(MANWIDTH=80 man -l "${manual[0]}" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
        grep -q "^$section" <<<"$page" || fail "the manual page has no $section section"
    done
fi

# Plays one session: starts the command with the caller's keys coming through a pipe and
# what the caller receives going to a file, quits at the machine, dismisses the records
# screen and expects the closing screen and exit status 0. The clock runs 20 times faster:
# the pauses pass quickly, and the keyboard time-out still leaves a busy machine 18 seconds
# to answer each screen.
wait_for() {
    local text=$1 screen=$2
    # At most 20 s of the test's own time, however long each look takes on a loaded machine.
    local deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if grep -qaF -- "$text" "$screen"; then return 0; fi
        kill -0 "$door_pid" 2>/dev/null || break
        sleep 0.05
    done
    if grep -qaF -- "$text" "$screen"; then return 0; fi
    tr -c '[:print:]\n' '.' <"$screen" | tail -c 2000 >&2
    fail "the caller never saw \"$text\""
}
play_session() {
    local directory=$1
    shift
    rm -f "$directory/keys"
    mkfifo "$directory/keys"
    (cd "$directory" && exec env VPOKER_CLOCK_SCALE=20 VPOKER_CLOCK_START=2026-03-07T21:30:00 "$@" \
        <keys >screen.out 2>errors.out) &
    door_pid=$!
    exec 3>"$directory/keys"
    wait_for "edraw Screen" "$directory/screen.out"
    printf q >&3
    wait_for "LAST ROYAL FLUSH" "$directory/screen.out"
    printf ' ' >&3
    wait_for "Thanks for playing" "$directory/screen.out"
    local status=0
    wait "$door_pid" || status=$?
    door_pid=
    exec 3>&-
    [ "$status" -eq 0 ] || fail "the session ended with exit status $status: $(cat "$directory/errors.out")"
    # The data directory, where it is not the one the command starts in.
    local data=${session_data:-$directory}
    [ -s "$data/score.fil" ] || fail "the session left no score.fil"
    [ ! -e "$data/doorbusy.fil" ] || fail "the session left doorbusy.fil behind"
}

# Sessions in directories of their own play at once: each in a subshell of its own, which
# reports why it failed on standard error and with its exit status.
at_once() {
    (
        trap 'if [ -n "$door_pid" ]; then kill "$door_pid" 2>/dev/null || true; fi' EXIT
        "$@"
    ) &
}

remote_session() {
    local data=$scratch/data
    mkdir -p "$data"
    cp "$examples/door.cfg" "$data/door.cfg"
    cp "$examples/remote/DOOR.SYS" "$data/DOOR.SYS"
    play_session "$data" "$program" door.cfg
    echo "-- a remote session from the installed examples: exit status 0, \"Thanks for playing\""
}

bbs_session() {
    local data=$scratch/bbs-data node=$scratch/bbs/node7
    mkdir -p "$data" "$node"
    cp "$examples/door.cfg" "$examples/run-vpoker.sh" "$data/"
    cp "$examples/remote/DOOR.SYS" "$node/DOOR.SYS"
    play_session "$data" env VPOKER="$program" ./run-vpoker.sh 7 "$node/DOOR.SYS"
    [ "$(sed -n 2p "$data/nodes/7/door.cfg")" = "nodes/7/DOOR.SYS" ] || fail "run-vpoker.sh wrote no per-node door.cfg"
    echo "-- a remote session started by run-vpoker.sh, the drop file in the BBS's node directory:" \
        "exit status 0, \"Thanks for playing\""
}

console_session() {
    local data=$scratch/local
    mkdir -p "$data"
    cp "$examples/door.cfg" "$data/door.cfg"
    cp "$examples/local/DOOR.SYS" "$data/DOOR.SYS"
    play_session "$data" script -qefc "$(printf '%q door.cfg' "$program")" /dev/null
    echo "-- a local session at the console from the installed examples, on a pty that script(1) makes:" \
        "exit status 0, \"Thanks for playing\""
}

at_once remote_session
remote_pid=$!
at_once bbs_session
bbs_pid=$!
at_once console_session
console_pid=$!
for session in "$remote_pid" "$bbs_pid" "$console_pid"; do
    wait "$session" || fail "a session played at once failed (above)"
done

echo "-- the manual page's examples, as printed (the package's files under the scratch root)"
# Each example is a block between .nf and .fi in EXAMPLES; the installed paths are taken to
# the scratch root, and the home directory is a scratch one.
home=$scratch/home
mkdir -p "$home"
examples_of_manual() {
    zcat -f "${manual[0]}" | sed -n '/^\.SH EXAMPLES/,/^\.SH /p' \
        | awk '/^\.nf/ { block++; inside = 1; next } /^\.fi/ { inside = 0; next } inside { print block "\t" $0 }' \
        | sed -e 's/\\-/-/g' -e "s|/usr/share/doc/vpoker|$root/usr/share/doc/vpoker|g" \
            -e "s|/usr/games/vpoker|$program|g"
}
block() { examples_of_manual | awk -F '\t' -v n="$1" '$1 == n { print $2 }'; }
[ "$(examples_of_manual | cut -f1 | sort -u | wc -l)" -eq 3 ] || fail "the manual page's EXAMPLES has not the three examples this test runs"
export HOME=$home PATH=$games:$PATH
session_data=$home/vpoker
# 1: a local session at the console, on a pty.
block 1 >"$scratch/example1.sh"
grep -q "vpoker door.cfg" "$scratch/example1.sh" || fail "example 1 does not start the door"
play_session "$home" script -qefc "bash -eu $scratch/example1.sh" /dev/null
echo "   1: the local session plays"
# 2: run-vpoker.sh for a remote caller, with a session log.
block 2 >"$scratch/example2.sh"
grep -q "run-vpoker.sh" "$scratch/example2.sh" || fail "example 2 does not use run-vpoker.sh"
play_session "$home" bash -eu "$scratch/example2.sh"
grep -q "node=1 .* end=quit exit=0" "$home/vpoker/vpoker.log" || fail "example 2 logged no quit: $(cat "$home/vpoker/vpoker.log")"
echo "   2: run-vpoker.sh plays node 1 and logs the session"
# 3: the tournament setup on a pty, then the crontab line's command.
block 3 >"$scratch/example3.sh"
sed -n 1p "$scratch/example3.sh" >"$scratch/example3-setup.sh"
sed -n 2p "$scratch/example3.sh" | sed -E 's/^([^ ]+ +){5}//' >"$scratch/example3-cron.sh"
rm -f "$home/keys"
mkfifo "$home/keys"
(cd "$home" && exec script -qefc "bash -eu $scratch/example3-setup.sh" /dev/null <keys >setup.out 2>&1) &
door_pid=$!
exec 3>"$home/keys"
wait_for "ENTER NEW TOURNAMENT DURATION" "$home/setup.out"
printf '7\r' >&3
wait_for "AFTER THE PREVIOUS ONE IS COMPLETED?" "$home/setup.out"
printf 'y' >&3
wait "$door_pid" || fail "TOURNAMENT_SETUP failed"
door_pid=
exec 3>&-
rm -f "$home/keys"
[ -s "$home/vpoker/tournmnt.fil" ] || fail "example 3 started no tournament"
(cd / && sh -eu "$scratch/example3-cron.sh") || fail "the crontab line's command failed"
grep -q "daily run" "$home/vpoker/vpoker.log" || fail "the daily event logged no run: $(cat "$home/vpoker/vpoker.log")"
grep -q "S C O R E S" "$home/vpoker/scores.ans" || fail "the crontab line wrote no bulletin"
echo "   3: the tournament starts and the daily event runs from the crontab line"

if [ -n "$lintian_pid" ]; then
    echo "-- lintian"
    wait "$lintian_pid" || true
    lintian_pid=
    cat "$scratch/lintian.out"
    if grep -q '^E: ' "$scratch/lintian.out"; then
        fail "lintian finds errors in the package"
    fi
    echo "   no errors"
fi

echo "the package installs and runs"
