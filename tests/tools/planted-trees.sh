# The runner of the source checks' planted-tree tests, sourced by each: for every row of
# `cases` (expected | file | contents) a clean tree is planted, the one file added, and the
# check must pass or refuse the tree as the row says; a clean tree must pass. Each test sets
# `check`, `scratch`, `cases` and `plant_clean_tree` before calling run_planted_cases.
run_planted_cases() {
  local failures=0 expected file contents outcome
  while IFS='|' read -r expected file contents; do
    plant_clean_tree
    # A "\|" in a row is a bar of the file's contents, not a column.
    printf '%b\n' "${contents//\\|/|}" >"$scratch/src/$file"
    if "$check" "$scratch/src" >/dev/null; then outcome=pass; else outcome=fail; fi
    if [ "$outcome" != "$expected" ]; then
      echo "expected $expected, got $outcome: $file containing: $contents"
      failures=1
    fi
  done <<<"$cases"

  plant_clean_tree
  if ! "$check" "$scratch/src"; then
    echo "a clean tree was refused"
    failures=1
  fi
  return $failures
}
