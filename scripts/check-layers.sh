#!/usr/bin/env bash
# Keeps the include graph pointing down the layers: platform knows nothing above it, drivers
# know only the platform, the door services nothing of the game, and the game layers nothing of
# core (they reach its session-end paths through the door's).
set -euo pipefail
cd "$(dirname "$0")/../src"

allowed() {
  case "$1" in
    platform) echo "platform" ;;
    drivers) echo "platform drivers" ;;
    door) echo "platform drivers door" ;;
    machine) echo "platform drivers door machine" ;;
    records) echo "platform drivers door machine records" ;;
    tournament) echo "platform drivers door machine records tournament" ;;
    core) echo "platform drivers door machine records tournament core" ;;
  esac
}

status=0
for layer in platform drivers door machine records tournament core; do
  [ -d "$layer" ] || continue
  permitted=$(allowed "$layer")
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    ok=0
    for entry in $permitted; do
      if [ "$target" = "$entry" ] || [[ "$target" == "$entry"/* ]]; then ok=1; fi
    done
    if [ $ok -eq 0 ]; then
      echo "layer violation: $file includes $target"
      status=1
    fi
  done < <(grep -rn '#include "' "$layer" || true)
done
exit $status
