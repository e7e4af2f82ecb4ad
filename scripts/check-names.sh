#!/usr/bin/env bash
# One name for one thing: no two functions in src/ differ only in the case of their names. An
# upper-case name is an operation of the door's own design; a helper beside it that does part of
# its job (or a different one) says how it differs in its name, so that a reader who finds one
# never takes it for the other. A constructor is its class's name and is not counted; the C++
# entry point `main` is fixed by the language.
# Usage: check-names.sh [SOURCE_ROOT] (default: the src/ beside this script).
set -euo pipefail
cd "${1:-$(dirname "$0")/../src}"

if ! command -v ctags >/dev/null; then
  echo "check-names.sh: ctags is missing (scripts/ensure-deps.sh --for-tests installs it)" >&2
  exit 2
fi

# Every function and member function defined or declared, by name, with the scope it is in.
names=$(ctags -R --languages=C++ --kinds-C++=fp -x --_xformat='%N %s' . \
  | awk '{ scope = $2; sub(/.*::/, "", scope); if ($1 != scope && $1 != "main") print $1 }' | sort -u)

twins=$(awk '{ print tolower($0), $0 }' <<<"$names" | sort \
  | awk '$1 == folded { print "functions differ only in case: " name " and " $2 } { folded = $1; name = $2 }')

if [ -n "$twins" ]; then
  echo "$twins"
  exit 1
fi
