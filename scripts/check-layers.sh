#!/usr/bin/env bash
# Keeps the include graph pointing down the layers: platform knows nothing above it, drivers
# know only the platform, the door services nothing of the game, and the game layers nothing of
# core (they reach its session-end paths through the door's). The game's layers stack machine,
# records, tournament, core. A folder-less or relative include ("../core/x.h") names no layer
# and is refused too. The build enforces the same order (each layer compiles against a view of
# src/ with only its own folder and those below); this check also covers the headers.
# A second guard keeps the system calls in the platform: the layers above the drivers include no
# operating-system interface header (<unistd.h>, <fcntl.h>, <sys/...>, <poll.h>, ...); what they
# need of the system, they ask of a platform helper.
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
    target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/' <<<"$line")
    ok=0
    for entry in $permitted; do
      if [ "$target" = "$entry" ] || [[ "$target" == "$entry"/* ]]; then ok=1; fi
    done
    if [ $ok -eq 0 ]; then
      echo "layer violation: $file includes $target"
      status=1
    fi
  # Quoted includes, and any bracketed one that names a layer's folder.
  done < <(grep -rnE '#[[:space:]]*include[[:space:]]*("|<(platform|drivers|door|machine|records|tournament|core)/)' "$layer" || true)
done

system_header='<(unistd|fcntl|poll|termios|dirent|signal|pty|netdb|pwd|grp|sched|spawn|semaphore|mqueue)\.h>|<(sys|netinet|arpa|linux|asm)/[^>]+>'
for layer in door machine records tournament core; do
  [ -d "$layer" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/' <<<"$line")
    echo "system header above the drivers: $file includes <$target> (use a platform helper)"
    status=1
  done < <(grep -rnE "#[[:space:]]*include[[:space:]]*($system_header)" "$layer" || true)
done
exit $status
