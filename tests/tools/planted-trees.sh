# The runner of the source checks' planted-tree tests, sourced by each: for every row of
# `cases` (expected | file | contents) a clean tree is planted, the one file added, and the
# check must pass or refuse the tree as the row says; a clean tree must pass. Each test sets
# `check`, `scratch`, `cases` and `plant_clean_tree` before calling run_planted_cases.
# The rows run at once, each in a scratch directory of its own (plant_clean_tree plants under
# whatever `scratch` names), so that a table of rows costs about one run of the check per core.
run_planted_cases() {
  local failures=0 row=0 expected file contents
  local verdicts=$scratch/verdicts
  mkdir -p "$verdicts"
  while IFS='|' read -r expected file contents; do
    row=$((row + 1))
    (
      scratch=$scratch/row$row
      mkdir -p "$scratch"
      plant_clean_tree
      # A "\|" in a row is a bar of the file's contents, not a column.
      printf '%b\n' "${contents//\\|/|}" >"$scratch/src/$file"
      if "$check" "$scratch/src" >/dev/null; then outcome=pass; else outcome=fail; fi
      if [ "$outcome" != "$expected" ]; then
        echo "expected $expected, got $outcome: $file containing: $contents" >"$verdicts/$row"
      fi
    ) &
  done <<<"$cases"
  wait
  for ((index = 1; index <= row; index++)); do
    if [ -e "$verdicts/$index" ]; then
      cat "$verdicts/$index"
      failures=1
    fi
  done

  plant_clean_tree
  if ! "$check" "$scratch/src"; then
    echo "a clean tree was refused"
    failures=1
  fi
  return $failures
}
