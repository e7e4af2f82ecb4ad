#!/bin/sh
# The standalone telnet door's systemd units, checked as systemd reads them: systemd-analyze
# verify must load the socket and an instance of its service without a word of complaint (it
# only warns, and still succeeds, for a value it ignores). The units name the installed
# program; the check points them at the built one, which is all it changes. The socat line
# beside them must run the same command on the same port.
# Usage: systemd-units-check.sh VPOKER EXAMPLES_DIRECTORY
set -eu
program=$1
units=$2/systemd
if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "systemd-analyze is missing (Debian package systemd; scripts/ensure-deps.sh --for-tests installs it)"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$units/vpoker.socket" "$scratch/"
sed "s|/usr/games/vpoker|$program|" "$units/vpoker@.service" >"$scratch/vpoker@.service"
failed=0
for unit in vpoker.socket vpoker@check.service; do
    if ! output=$(cd "$scratch" && systemd-analyze verify --man=no "$scratch/$unit" 2>&1) || [ -n "$output" ]; then
        echo "systemd-analyze verify $unit:"
        echo "$output"
        failed=1
    fi
done

command=$(sed -n 's|^ExecStart=||p' "$units/vpoker@.service")
port=$(sed -n 's|^ListenStream=||p' "$units/vpoker.socket")
grep -q "TCP-LISTEN:$port," "$units/vpoker-socat.sh" || { echo "vpoker-socat.sh does not listen on $port"; failed=1; }
case "$command" in
    *--log=/var/lib/vpoker/vpoker.log) door=${command%--log=*} ;;
    *) echo "the service's command does not end with its log: $command"; failed=1; door=$command ;;
esac
grep -q "EXEC:\"$door--log=vpoker.log\"" "$units/vpoker-socat.sh" || { echo "vpoker-socat.sh does not run: $door"; failed=1; }
exit $failed
