#!/usr/bin/env bash
# Builds the Debian package from a build directory, unpacks it into a scratch root with
# dpkg -x and runs what it installed: --version, --help, the manual page, and two short
# sessions of a remote caller fed through a pipe (and one local session at the console, on a
# pty that script(1) makes), set up from the installed examples (one
# started directly, one through the installed run-vpoker.sh as a BBS would start it).
#
#   scripts/package-test.sh BUILD_DIRECTORY
#
# Exits 77 (skipped) where cpack or dpkg is missing; ctest runs it as PackageInstallsAndRuns.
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
[ "$(field Maintainer)" = "Vorlane Poker developers" ] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
for library in libc6 libstdc++6; do
    [[ $depends == *"$library"* ]] || fail "Depends ('$depends') does not name $library"
done
echo "   Depends: $depends"

echo "-- unpacking into a scratch root"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
contents=$(dpkg-deb --contents "$deb")
for path in usr/bin/vpoker usr/share/man/man6/vpoker.6 usr/share/doc/vpoker/README.md \
    usr/share/doc/vpoker/docs/bbs-setup.md usr/share/doc/vpoker/docs/sysop-reference.md \
    usr/share/doc/vpoker/docs/synchronet/install-xtrn.ini usr/share/doc/vpoker/docs/enigma/menu-block.hjson \
    usr/share/doc/vpoker/examples/door.cfg usr/share/doc/vpoker/examples/local/DOOR.SYS \
    usr/share/doc/vpoker/examples/remote/DOOR.SYS usr/share/doc/vpoker/examples/run-vpoker.sh; do
    grep -q " \./$path" <<<"$contents" || fail "the package has no /$path"
done
program=$root/usr/bin/vpoker
examples=$root/usr/share/doc/vpoker/examples
[ -x "$program" ] || fail "/usr/bin/vpoker is not executable"
[ -x "$examples/run-vpoker.sh" ] || fail "run-vpoker.sh is not executable"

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
    for _ in $(seq 400); do
        if grep -qaF -- "$text" "$screen"; then return 0; fi
        kill -0 "$door_pid" 2>/dev/null || break
        sleep 0.05
    done
    tr -c '[:print:]\n' '.' <"$screen" | tail -c 2000 >&2
    fail "the caller never saw \"$text\""
}
play_session() {
    local directory=$1
    shift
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
    [ -s "$directory/score.fil" ] || fail "the session left no score.fil"
    [ ! -e "$directory/doorbusy.fil" ] || fail "the session left doorbusy.fil behind"
}

echo "-- a remote session from the installed examples"
data=$scratch/data
mkdir -p "$data"
cp "$examples/door.cfg" "$data/door.cfg"
cp "$examples/remote/DOOR.SYS" "$data/DOOR.SYS"
play_session "$data" "$program" door.cfg
echo "   exit status 0, \"Thanks for playing\""

echo "-- a remote session started by run-vpoker.sh, the drop file in the BBS's node directory"
data=$scratch/bbs-data
node=$scratch/bbs/node7
mkdir -p "$data" "$node"
cp "$examples/door.cfg" "$examples/run-vpoker.sh" "$data/"
cp "$examples/remote/DOOR.SYS" "$node/DOOR.SYS"
play_session "$data" env VPOKER="$program" ./run-vpoker.sh 7 "$node/DOOR.SYS"
[ "$(sed -n 2p "$data/nodes/7/door.cfg")" = "nodes/7/DOOR.SYS" ] || fail "run-vpoker.sh wrote no per-node door.cfg"
echo "   exit status 0, \"Thanks for playing\""

echo "-- a local session at the console from the installed examples, on a pty that script(1) makes"
data=$scratch/local
mkdir -p "$data"
cp "$examples/door.cfg" "$data/door.cfg"
cp "$examples/local/DOOR.SYS" "$data/DOOR.SYS"
play_session "$data" script -qefc "$(printf '%q door.cfg' "$program")" /dev/null
echo "   exit status 0, \"Thanks for playing\""

echo "the package installs and runs"
