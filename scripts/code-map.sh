#!/usr/bin/env bash
# Writes CODE-MAP.md: every source file with the first line of its opening comment.
# `scripts/code-map.sh --check` fails when the committed map is out of date.
set -euo pipefail
cd "$(dirname "$0")/.."

generate() {
  echo "# Code map"
  echo
  echo "Every source file in one line, taken from the comment it opens with"
  echo "(regenerate with \`scripts/code-map.sh\`)."
  for folder in src/platform src/drivers src/door src/machine src/records src/tournament src/core \
      tests/support tools fuzz bench; do
    [ -d "$folder" ] || continue
    stems=$(find "$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) | sed -E 's/\.(h|cpp)$//' | sort -u)
    [ -n "$stems" ] || continue
    echo
    echo "## $folder"
    echo
    for stem in $stems; do
      names=""
      for extension in h cpp; do
        [ -f "$stem.$extension" ] && names="$names, \`$(basename "$stem.$extension")\`"
      done
      source="$stem.h"
      [ -f "$source" ] || source="$stem.cpp"
      # The opening comment's first sentence.
      summary=$(awk '/^\/\/ /{sub(/^\/\/ /,""); text = text (text ? " " : "") $0; if ($0 ~ /\.$|\. /) exit; next} {exit} END {print text}' "$source" \
        | sed -E 's/\. .*/./')
      echo "- ${names#, } — ${summary:-(no opening comment)}"
    done
  done
}

if [ "${1:-}" = "--check" ]; then
  if ! diff -u CODE-MAP.md <(generate) >/dev/null; then
    echo "CODE-MAP.md is out of date: run scripts/code-map.sh"
    diff -u CODE-MAP.md <(generate) | head -n 40
    exit 1
  fi
  exit 0
fi
generate > CODE-MAP.md
