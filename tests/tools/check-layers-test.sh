#!/usr/bin/env bash
# The layer check run on small planted trees: each line of the table is one file added to a
# clean tree and whether the check must refuse the tree for it.
set -euo pipefail
check="$(cd "$(dirname "$0")/../../scripts" && pwd)/check-layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=planted-trees.sh
source "$(dirname "$0")/planted-trees.sh"

plant_clean_tree() {
  rm -rf "$scratch/src"
  for layer in platform drivers door machine records tournament core; do
    mkdir -p "$scratch/src/$layer"
  done
  printf '#pragma once\n#include <poll.h>\nnamespace platform { inline constexpr short READY = POLLIN; }\n' \
    >"$scratch/src/platform/ready.h"
  printf '#include "platform/ready.h"\n#include <vector>\nnamespace drivers {\n} // namespace drivers\n' \
    >"$scratch/src/drivers/line.cpp"
  # Inside the drivers: keys uses the console, the console uses the line.
  printf '#include "drivers/line.h"\n' >"$scratch/src/drivers/console.cpp"
  printf '#include "drivers/console.h"\n' >"$scratch/src/drivers/keys.cpp"
  # Inside the core, the top layer: the main sequence uses the session.
  printf '#include "core/session.h"\n' >"$scratch/src/core/main.cpp"
}

# expected | file | contents
cases=$(cat <<'TABLE'
pass|core/entry.cpp|#include "drivers/line.h"\n#include "platform/ready.h"
pass|drivers/downward.h|namespace platform {\nvoid helper();\n}
pass|door/keys.cpp|int POLL_LOCAL_KEYBOARD();
fail|drivers/upward.h|#pragma once\n#include "core/entry.h"
fail|drivers/bracketed.h|#include <door/keys.h>
fail|drivers/climbing.h|#include <../core/entry.h>
fail|drivers/relative.cpp|#include "../core/entry.h"
fail|platform/folderless.h|#include "entry.h"
fail|drivers/declared.h|namespace core {\nvoid SESSION_END();\n}
fail|machine/nested.h|namespace tournament::detail {\nint x();\n}
fail|door/closing.cpp|} // namespace core
fail|drivers/system.cpp|#include <unistd.h>
fail|door/socket.cpp|#  include <sys/socket.h>
fail|machine/flag.cpp|short events = POLLIN \| POLLOUT;
pass|drivers/remark.h|void reset(); // what a test would once have called reset_for_test()
pass|door/testing.h|void run_test();\nbool for_testing = false;
fail|drivers/seam.h|#pragma once\nnamespace drivers {\nvoid feed_bytes_for_test(const char* bytes);\n}
fail|platform/hook.cpp|void Clock::stop_for_test() { stopped_ = true; }
fail|core/flag.cpp|bool ready_for_tests = false;
pass|drivers/line.h|#pragma once\n#include "drivers/status.h"
pass|drivers/status.h|#pragma once\n#include "drivers/line.h"
fail|drivers/line.h|#pragma once\n#include "drivers/console.h"
fail|drivers/line.h|#pragma once\n#include "drivers/keys.h"
fail|drivers/console.h|#pragma once\n#include "drivers/keys.h"
fail|core/session.h|#pragma once\n#include "core/main.h"
TABLE
)

run_planted_cases
