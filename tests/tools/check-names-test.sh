#!/usr/bin/env bash
# The name check run on small planted trees: each line of the table is one file added to a
# clean tree and whether the check must refuse the tree for it.
set -euo pipefail
check="$(cd "$(dirname "$0")/../../scripts" && pwd)/check-names.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=planted-trees.sh
source "$(dirname "$0")/planted-trees.sh"

plant_clean_tree() {
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src/door" "$scratch/src/core"
  printf '%s\n' 'namespace door {' 'void SEND_TEXT(const char* text);' 'void send_text_line(const char* text);' '}' \
    >"$scratch/src/door/text_output.h"
}

# expected | file | contents
cases=$(cat <<'TABLE'
pass|door/keys.cpp|int READ_KEY();\nint read_key_waiting();
pass|door/screen.h|class Screen {\npublic:\n    Screen();\n};\nvoid screen();
pass|core/entry.cpp|int main() { return 0; }\nint MAIN();
fail|door/twin.cpp|void send_text(const char* text) {}
fail|core/other.h|namespace core {\nvoid Send_Text();\n}
fail|door/members.h|struct Panel {\n    void Draw();\n    void draw();\n};
fail|door/defined.cpp|int CHECK_CARRIER() { return 0; }\nint check_carrier() { return 1; }
TABLE
)

run_planted_cases
