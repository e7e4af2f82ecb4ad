#!/usr/bin/env bash
# The state check run on small planted trees: each line of the table is one file added to a
# clean tree and whether the check must refuse the tree for it.
set -euo pipefail
check="$(cd "$(dirname "$0")/../../scripts" && pwd)/check-state.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=planted-trees.sh
source "$(dirname "$0")/planted-trees.sh"

plant_clean_tree() {
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src/platform" "$scratch/src/door"
  printf '%s\n' '#pragma once' 'namespace platform {' 'template <typename T> class ProcessState;' \
    'template <typename T> class NeverReset;' '}' >"$scratch/src/platform/process_state.h"
  # The register itself is the one piece of state the check leaves alone.
  printf '%s\n' 'namespace platform {' 'namespace {' 'int* first_registered = nullptr;' '}' '}' \
    >"$scratch/src/platform/process_state.cpp"
}

# expected | file | contents
cases=$(cat <<'TABLE'
pass|door/flags.h|inline platform::ProcessState<bool> flag_state { platform::ResetStage::records };\ninline constinit bool\& flag = flag_state.get();
pass|door/record.cpp|namespace {\nplatform::ProcessState<Record> record_state { platform::ResetStage::session };\nRecord\& record = record_state.get();\n}
pass|door/once.cpp|void install()\n{\n    static platform::NeverReset<bool> installed { false };\n    int local = 0;\n    static const int limit = 4;\n}
pass|door/tables.h|inline constexpr int SIZE = 4;\nconst int COUNT = 3;\nconst char* const NAMES[] = { "a", "b" };\nconstexpr const char* TITLE = "t";
pass|door/held.cpp|Record\& held()\n{\n    static platform::ProcessState<Record>* const state = new platform::ProcessState<Record>(platform::ResetStage::records);\n    return **state;\n}
fail|door/global.h|#pragma once\nnamespace door {\ninline bool screen_lost = false;\n}
fail|door/hidden.cpp|namespace door {\nnamespace {\nint count = 0;\n}\n}
fail|door/singleton.cpp|Record\& record()\n{\n    static Record state;\n    return state;\n}
fail|door/counter.cpp|int next()\n{\n    static thread_local int n = 0;\n    return ++n;\n}
fail|door/member.h|struct Registry {\n    static inline int entries = 0;\n};
fail|door/pointee.cpp|Record\& record()\n{\n    static Record* const state = new Record;\n    return *state;\n}
fail|door/pointer.cpp|const char* current_name = "none";
fail|door/text.cpp|std::string\& held_text()\n{\n    static std::string\& text = *new std::string;\n    return text;\n}
fail|door/spread.cpp|namespace {\nRecord\& record\n    = *(new Record);\n}
fail|door/wrapped.cpp|Record\& record()\n{\n    static platform::ProcessState<Record>\& state\n        = *new platform::ProcessState<Record>(platform::ResetStage::records);\n    return *state;\n}
pass|door/lasting.cpp|Record\& record()\n{\n    static platform::ProcessState<Record>\& state\n        = platform::lasting_state<Record>(platform::ResetStage::records);\n    return *state;\n}
pass|door/renewed.cpp|Record\& renewed_record();\nRecord\& named = renewed_record(); // not *new Record: only names one
TABLE
)

run_planted_cases
