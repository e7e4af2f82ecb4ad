#!/usr/bin/env bash
# The checks of examples/ that need no BBS: every BBS has its folder, every script parses as
# POSIX sh (dash, as /bin/sh is on Debian), the TOML parses, and the crontab's lines have
# five time fields and a command.
#
#   tests/examples/check-examples.sh EXAMPLES_DIRECTORY
set -euo pipefail
examples=${1:?usage: check-examples.sh EXAMPLES_DIRECTORY}
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}

for bbs in synchronet enigma mystic wwiv magicka talisman cron systemd; do
    [ -n "$(ls -A "$examples/$bbs" 2>/dev/null)" ] || fail "no examples for $bbs"
done

shell=$(command -v dash || command -v sh)
while IFS= read -r -d '' script; do
    "$shell" -n "$script" || fail "$script does not parse"
    [ -x "$script" ] || fail "$script is not executable"
done < <(find "$examples" -name '*.sh' -print0)

while IFS= read -r -d '' file; do
    python3 -c 'import sys, tomllib; tomllib.load(open(sys.argv[1], "rb"))' "$file" || fail "$file does not parse"
done < <(find "$examples" -name '*.toml' -print0)

while IFS= read -r line; do
    case $line in '' | '#'*) continue ;; esac
    read -r minute hour day month weekday command <<<"$line"
    for field in "$minute" "$hour" "$day" "$month" "$weekday"; do
        [[ $field =~ ^[0-9*/,-]+$ ]] || fail "crontab line \"$line\": \"$field\" is no time field"
    done
    [ -n "${command:-}" ] || fail "crontab line \"$line\" has no command"
done <"$examples/cron/vpoker.crontab"

[ $failed -eq 0 ] || exit 1
echo "the examples parse"
