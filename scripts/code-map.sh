#!/usr/bin/env bash
# Writes CODE-MAP.md: every source file with the first line of its opening comment.
# `scripts/code-map.sh --check` fails when the committed map is out of date.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layers from the bottom up, the tests in the same order, then the rest. A folder not named
# here is listed after them, so that no source file is ever left off the map.
ORDER="src/platform src/drivers src/door src/machine src/records src/tournament src/core
  tests/platform tests/drivers tests/door tests/machine tests/records tests/tournament tests/core
  tests/support tests/support_selftest tests/tools tools fuzz bench"

# Every C++ source file of the tree, tracked or new (not the ignored build trees).
source_files() {
  git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' | while read -r file; do
    [ -f "$file" ] && echo "$file"
  done
}

folders() {
  local present
  present=$(source_files | xargs -r -n1 dirname | sort -u)
  for folder in $ORDER; do
    grep -qx "$folder" <<<"$present" && echo "$folder"
  done
  for folder in $present; do
    grep -qw -- "$folder" <<<"$(tr ' ' '\n' <<<"$ORDER")" || echo "$folder"
  done
}

generate() {
  echo "# Code map"
  echo
  echo "Every source file in one line, taken from the comment it opens with"
  echo "(regenerate with \`scripts/code-map.sh\`)."
  for folder in $(folders); do
    stems=$(source_files | grep -E "^$folder/[^/]+$" | sed -E 's/\.(h|cpp)$//' | sort -u)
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
  map=$(generate)
  status=0
  if ! diff -u CODE-MAP.md <(echo "$map") >/dev/null; then
    echo "CODE-MAP.md is out of date: run scripts/code-map.sh"
    diff -u CODE-MAP.md <(echo "$map") | head -n 40
    status=1
  fi
  # A file says what it is for in its opening comment; the map is made of those lines.
  if grep -F "(no opening comment)" <<<"$map"; then
    echo "these files open with no comment that says what they are for"
    status=1
  fi
  exit $status
fi
generate > CODE-MAP.md
