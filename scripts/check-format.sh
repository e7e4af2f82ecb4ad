#!/usr/bin/env bash
# Every C++ source file of the tree as the committed .clang-format writes it: lists the files
# that differ and exits 1, so CI refuses a change that was not formatted. `clang-format -i FILE`
# (or `git clang-format` before a commit) mends them.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is not installed" >&2; exit 1; }
differing=()
while IFS= read -r file; do
  clang-format --style=file "$file" | cmp -s - "$file" || differing+=("$file")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#differing[@]} -ne 0 ]; then
  echo "Not formatted as .clang-format says (clang-format -i FILE mends them):"
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
echo "Every source file is formatted."
