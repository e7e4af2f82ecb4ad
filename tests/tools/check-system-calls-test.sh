#!/usr/bin/env bash
# The system-call check run on small planted builds: each line of the table is one source added
# to a clean tree, whose layers are then compiled into their libraries, and whether the check
# must refuse the build for it. The platform's header brings <unistd.h> along, as real ones do,
# so a call without an include of its own is among the cases.
set -euo pipefail
system_call_check="$(cd "$(dirname "$0")/../../scripts" && pwd)/check-system-calls.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
compiler=${CXX:-c++}
layers="drivers door machine records tournament core"
# shellcheck source=planted-trees.sh
source "$(dirname "$0")/planted-trees.sh"

plant_clean_tree() {
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src/platform"
  printf '%s\n' '#pragma once' '#include <unistd.h>' '#include <fcntl.h>' 'namespace platform {' \
    'int close_descriptor(int fd);' '}' >"$scratch/src/platform/descriptors.h"
  for layer in $layers; do
    mkdir -p "$scratch/src/$layer"
    printf 'int %s_harmless(int x) { return x + 1; }\n' "$layer" >"$scratch/src/$layer/harmless.cpp"
  done
}

# Each layer's sources compiled as a release build compiles them, into its library, and checked.
build_and_check() {
  local source_root=$1 layer source object
  rm -rf "$scratch/build" && mkdir -p "$scratch/build"
  for layer in $layers; do
    for source in "$source_root/$layer"/*.cpp; do
      object="$scratch/build/$layer-$(basename "$source").o"
      "$compiler" -std=c++20 -O2 -D_FORTIFY_SOURCE=2 -I "$source_root" -c "$source" -o "$object"
      ar rcs "$scratch/build/libvp_$layer.a" "$object"
    done
  done
  "$system_call_check" "$scratch/build"
}
check=build_and_check

# expected | file | contents
cases=$(cat <<'TABLE'
pass|drivers/hang_up.cpp|#include "platform/descriptors.h"\nvoid hang_up(int fd) { platform::close_descriptor(fd); }
pass|core/leave.cpp|#include <cstdio>\n#include <cstdlib>\nvoid leave(int code) { std::fprintf(stderr, "bye\\n"); std::exit(code); }
fail|drivers/hang_up.cpp|#include "platform/descriptors.h"\nvoid hang_up(int fd) { ::close(fd); }
fail|door/take.cpp|#include "platform/descriptors.h"\nint take(int fd) { char bytes[8]; return static_cast<int>(read(fd, bytes, sizeof bytes)) + bytes[0]; }
fail|machine/deck.cpp|#include "platform/descriptors.h"\nint open_deck() { return open("deck", O_RDONLY); }
fail|core/quiet.cpp|#include <csignal>\nvoid quiet() { std::signal(SIGPIPE, SIG_IGN); }
fail|tournament/keep.cpp|extern "C" int fsync(int);\nint keep(int fd) { return fsync(fd); }
TABLE
)

run_planted_cases

# A layer's library that is not there is no pass.
plant_clean_tree
build_and_check "$scratch/src" >/dev/null
rm "$scratch/build/libvp_records.a"
if "$system_call_check" "$scratch/build" 2>/dev/null; then
  echo "a build without one layer's library was passed"
  exit 1
fi
