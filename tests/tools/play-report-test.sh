#!/usr/bin/env bash
# What `make play` says when the door ends, run against a fake door that ends as the table's
# line says (its session log line and exit code): the door's own endings are reported in one
# line and succeed; a session that could not start, a door killed or a save not made fails.
set -euo pipefail
play="$(cd "$(dirname "$0")/../../scripts" && pwd)/play.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build"
cat >"$scratch/build/vpoker" <<'FAKE'
#!/bin/sh
for argument; do
    case $argument in --log=*) log=${argument#--log=} ;; esac
done
[ -n "$FAKE_LINE" ] && printf '2027-01-03 18:00:00 %s\n' "$FAKE_LINE" >>"$log"
[ "$FAKE_STATUS" -gt 128 ] && kill -s "$((FAKE_STATUS - 128))" $$
exit "$FAKE_STATUS"
FAKE
chmod +x "$scratch/build/vpoker"

session='session node=1 caller="The Sysop"'
tail_fields='hands=3 bankroll=50 tournament=none'
failed=0
# status | log line | make play's exit | what it must say
while IFS='|' read -r status line expected_exit expected; do
    [ -n "$status" ] || continue
    set +e
    output=$(FAKE_STATUS=$status FAKE_LINE=$line "$play" "$scratch/build" 2>&1)
    actual_exit=$?
    set -e
    if [ "$actual_exit" != "$expected_exit" ] || [[ $output != *"$expected"* ]]; then
        echo "FAILED: a door ending with $status and \"$line\": exit $actual_exit, said \"$output\";" \
            "expected exit $expected_exit and \"$expected\""
        failed=1
    fi
done <<TABLE
0|$session end=quit exit=0 $tail_fields|0|the door ended: the caller quit (exit code 0)
0|$session end=busy exit=0 $tail_fields|0|another session held the node lock
1|$session end=sysop exit=1 $tail_fields|0|the door ended: the sysop's F8 sent the caller back (exit code 1)
1|$session end=keyboard-timeout exit=1 $tail_fields|0|the keyboard time-out (exit code 1)
1|$session end=time-expired exit=1 $tail_fields|0|the caller's time ran out (exit code 1)
1|$session end=hang-up exit=1 $tail_fields|0|a hang-up (exit code 1)
1|$session end=ended exit=1 $tail_fields|0|a signal (SIGTERM, SIGINT or SIGQUIT) ended the session (exit code 1)
1|$session end=file-error exit=1 $tail_fields reason="DOOR.SYS: No such file or directory"|1|could not start its session: "DOOR.SYS: No such file or directory" (exit code 1)
0|$session end=quit exit=0 hands=3 bankroll=50 tournament=none save-error="score.fil: No space left on device"|1|the session was not saved: "score.fil: No space left on device"
1||1|wrote no session line
0||0|the caller quit or another node was playing (exit code 0)
139||1|killed by signal 11
TABLE
[ $failed -eq 0 ] && echo "make play reports every ending of the door"
exit $failed
