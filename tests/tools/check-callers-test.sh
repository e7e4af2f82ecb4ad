#!/usr/bin/env bash
# The caller check run on small planted trees: each line of the table is one file added to a
# clean tree and whether the check must refuse the tree for it. The clean tree's menu calls what
# a header may offer; a function the tests alone would call has no caller in it.
set -euo pipefail
callers_check="$(cd "$(dirname "$0")/../../scripts" && pwd)/check-callers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=planted-trees.sh
source "$(dirname "$0")/planted-trees.sh"

uncalled=$scratch/uncalled.txt
printf '%s\n' '# kept, with the tests that call it' 'door/listed.h listed_step  # tests/door/listed_test.cpp' \
  >"$uncalled"
listed_check() { "$callers_check" "$1" "$uncalled"; }
check=listed_check

plant_clean_tree() {
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src/door"
  printf '%s\n' '#pragma once' 'int READ_KEY();' >"$scratch/src/door/keys.h"
  printf '%s\n' '#include "door/keys.h"' 'int READ_KEY() { return 0; }' >"$scratch/src/door/keys.cpp"
  printf '%s\n' '#include "door/keys.h"' 'void draw_menu();' 'void run_menu()' '{' '    draw_menu();' \
    '    READ_KEY();' '}' >"$scratch/src/door/menu.cpp"
}

# expected | file | contents
cases=$(cat <<'TABLE'
pass|door/menu_screen.h|#pragma once\nvoid draw_menu();
pass|door/panel.h|struct Panel {\n    Panel();\n    ~Panel();\n    bool operator==(const Panel\&) const;\n};
pass|door/sizes.h|constexpr bool sizes_fit() { return true; }\nstatic_assert(sizes_fit());
pass|door/listed.h|void listed_step();
pass|door/inner.cpp|namespace {\nvoid helper_of_this_file() {}\n}
fail|door/feed.h|#pragma once\nvoid feed_keys(const char* keys);
fail|door/screen.h|struct Screen {\n    int shown_rows() const { return rows_; }\n    int rows_ = 0;\n};
fail|door/remark.h|void tidy_up();\n// tidy_up() is what the tests call
fail|door/keys_seam.h|#pragma once\nnamespace door {\nvoid set_next_key(int key);\n}
TABLE
)

run_planted_cases
