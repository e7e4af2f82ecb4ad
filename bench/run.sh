#!/usr/bin/env bash
# Measures the door's figures on this machine and prints them as a markdown table:
# builds the door (`make build`) unless a door binary is given, builds bench/door_bench.cpp
# with the test support library's process runner, and runs it (two or three minutes: the idle
# figures need the door's clock at its real pace, 200 doors at once among them).
#
#   bench/run.sh [VPOKER_BINARY] [--idle-seconds=N] [--keys=N] [--starts=N] [--doors=N] [--saves-only]
set -euo pipefail
cd "$(dirname "$0")/.."
repository=$(pwd)
build=${BUILD:-build}

door_binary=""
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  door_binary=$1
  shift
fi
if [ -z "$door_binary" ]; then
  # The build's own output goes to standard error: standard output is the table alone.
  make --no-print-directory build BUILD="$build" >&2
  door_binary=$build/vpoker
fi
door_binary=$(realpath "$door_binary")

# The bench program is rebuilt only when one of its sources is newer than it.
bench_binary=$build/bench/door_bench
sources=(bench/door_bench.cpp tests/support/door_process.cpp tests/support/scratch_directory.cpp
  tests/support/caller_terminal.cpp)
headers=(tests/support/door_process.h tests/support/scratch_directory.h tests/support/caller_terminal.h)
stale=0
[ -x "$bench_binary" ] || stale=1
for file in "${sources[@]}" "${headers[@]}" bench/run.sh; do
  if [ "$file" -nt "$bench_binary" ]; then stale=1; fi
done
if [ $stale -eq 1 ]; then
  echo "door_bench: compiling bench/door_bench.cpp" >&2
  mkdir -p "$build/bench"
  vterm_flags=$(pkg-config --cflags --libs vterm 2>/dev/null || echo -lvterm)
  # shellcheck disable=SC2086
  g++ -std=c++20 -O2 -Wall -Wextra -I tests -I src \
    -DVPOKER_BINARY="\"$door_binary\"" -DVPOKER_SOURCE_DIR="\"$repository\"" \
    "${sources[@]}" -o "$bench_binary" -lgtest $vterm_flags -pthread
fi

"$bench_binary" "$door_binary" "$@"
