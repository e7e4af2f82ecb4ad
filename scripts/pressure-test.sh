#!/usr/bin/env bash
# Runs the whole test suite under pressure, to show that no test counts on the scheduler:
# `ctest -j$(nproc)` N times with every core kept busy and N times on an idle machine, then the
# unit binary shuffled under 4 seeds with every core busy. Prints a summary and exits non-zero
# on any failure. Run it before resolving a change to the tests or to the door's waits; CI need
# not run all of it.
# Usage: scripts/pressure-test.sh [N] (default 10; 1 or 2 for a quick run). BUILD names the
# build directory (default build), which must hold a built tree (make build).
set -uo pipefail

runs="${1:-10}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [N]   (N: how many ctest runs loaded and idle, a positive whole number)" >&2
  exit 2
fi
build="${BUILD:-build}"
cd "$(dirname "$0")/.." || exit 2
if [[ ! -x "$build/vpoker_tests" ]]; then
  echo "$0: no $build/vpoker_tests; build first (make build)" >&2
  exit 2
fi
cores="$(nproc)"
logs="$(mktemp -d "${TMPDIR:-/tmp}/vpoker-pressure.XXXXXX")"

load_pids=()
start_load() {
  for ((core = 0; core < cores; core++)); do
    (while :; do :; done) &
    load_pids+=("$!")
  done
}
stop_load() {
  if ((${#load_pids[@]} > 0)); then
    kill "${load_pids[@]}" 2>/dev/null
    wait "${load_pids[@]}" 2>/dev/null
  fi
  load_pids=()
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM

failures=0
summary=()
# One run: its name, then the command. The log is kept when it fails.
run() {
  local name="$1"
  shift
  local log="$logs/$name.log"
  local started=$SECONDS
  if "$@" >"$log" 2>&1; then
    summary+=("passed  $name ($((SECONDS - started)) s)")
    rm -f "$log"
  else
    failures=$((failures + 1))
    summary+=("FAILED  $name ($((SECONDS - started)) s): $log")
    local failed
    mapfile -t failed < <(grep -E "^[[:space:]]*[0-9]+ - .*\(Failed|\[  FAILED  \] [A-Za-z]" "$log" | sort -u | head -20)
    echo "FAILED  $name"
    for line in "${failed[@]}"; do
      summary+=("          $line")
      echo "          $line"
    done
    return
  fi
  echo "${summary[-1]}"
}

echo "pressure test: $runs ctest runs loaded and $runs idle on $cores cores, 4 shuffled unit runs loaded"
start_load
for ((i = 1; i <= runs; i++)); do
  run "ctest-loaded-$i" ctest --test-dir "$build" -j "$cores" --output-on-failure
done
for seed in 1 2 3 4; do
  run "shuffled-loaded-seed-$seed" "$build/vpoker_tests" --gtest_shuffle --gtest_random_seed="$seed"
done
stop_load
for ((i = 1; i <= runs; i++)); do
  run "ctest-idle-$i" ctest --test-dir "$build" -j "$cores" --output-on-failure
done

echo
echo "summary:"
printf '  %s\n' "${summary[@]}"
if ((failures > 0)); then
  echo "$failures of $((2 * runs + 4)) runs failed; their logs are in $logs"
  exit 1
fi
rmdir "$logs" 2>/dev/null
echo "all $((2 * runs + 4)) runs passed"
