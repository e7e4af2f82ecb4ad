#!/usr/bin/env bash
# Keeps the system calls in the platform, by what the built code calls rather than by what it
# includes: a platform header may bring <unistd.h> along, and then `::close(fd)` in a driver
# compiles without any include of its own. Every layer library above the platform is read with
# `nm -u`, and an undefined symbol that is one of the C library's system-call wrappers
# (scripts/syscall-wrappers.txt) is refused, with the object file that calls it. What a layer
# needs of the system, it asks of a platform helper.
# Usage: check-system-calls.sh BUILD_DIR (the folder that holds libvp_<layer>.a).
set -euo pipefail
build=${1:?usage: check-system-calls.sh BUILD_DIR}
wrappers="$(dirname "$0")/syscall-wrappers.txt"

if ! command -v nm >/dev/null; then
  echo "check-system-calls.sh: nm is missing (binutils)" >&2
  exit 2
fi

status=0
for layer in drivers door machine records tournament core; do
  library="$build/libvp_$layer.a"
  if [ ! -f "$library" ]; then
    echo "check-system-calls.sh: $library is missing (build the layers first)" >&2
    exit 2
  fi
  # posix format with file names: "libvp_drivers.a[serial_driver.cpp.o]: close U"
  while read -r member symbol; do
    echo "system call above the platform: $layer ${member%:} calls $symbol (use a platform helper)"
    status=1
  done < <(nm -u -A --format=posix "$library" \
    | awk -v list="$wrappers" '
        BEGIN { while ((getline name < list) > 0) if (name !~ /^#/ && name != "") wrapper[name] = 1 }
        { symbol = $2; sub(/@.*/, "", symbol); if (symbol in wrapper) print $1, symbol }')
done
exit $status
