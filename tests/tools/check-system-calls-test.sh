#!/usr/bin/env bash
# The system-call check run on small planted builds: each line of the table is one source
# compiled into a layer's library beside harmless ones, and whether the check must refuse the
# build for it. The platform's header brings <unistd.h> along, as real ones do, so a call
# without an include of its own is among the cases.
set -euo pipefail
check="$(cd "$(dirname "$0")/../../scripts" && pwd)/check-system-calls.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
compiler=${CXX:-c++}

mkdir -p "$scratch/src/platform"
printf '%s\n' '#pragma once' '#include <unistd.h>' '#include <fcntl.h>' 'namespace platform {' \
  'int close_descriptor(int fd);' '}' >"$scratch/src/platform/descriptors.h"

plant_build() {
  rm -rf "$scratch/build" && mkdir -p "$scratch/build"
  for layer in drivers door machine records tournament core; do
    printf 'int %s_harmless(int x) { return x + 1; }\n' "$layer" >"$scratch/$layer.cpp"
    "$compiler" -c "$scratch/$layer.cpp" -o "$scratch/$layer.o"
    ar rcs "$scratch/build/libvp_$layer.a" "$scratch/$layer.o"
  done
}

# expected | layer | source (compiled with -O2 -D_FORTIFY_SOURCE=2, as a release build is)
cases=$(cat <<'TABLE'
pass|drivers|#include "platform/descriptors.h"\nvoid hang_up(int fd) { platform::close_descriptor(fd); }
pass|core|#include <cstdio>\n#include <cstdlib>\nvoid leave(int code) { std::fprintf(stderr, "bye\\n"); std::exit(code); }
fail|drivers|#include "platform/descriptors.h"\nvoid hang_up(int fd) { ::close(fd); }
fail|door|#include "platform/descriptors.h"\nint take(int fd) { char bytes[8]; return static_cast<int>(read(fd, bytes, sizeof bytes)) + bytes[0]; }
fail|machine|#include "platform/descriptors.h"\nint open_deck() { return open("deck", O_RDONLY); }
fail|core|#include <csignal>\nvoid quiet() { std::signal(SIGPIPE, SIG_IGN); }
fail|tournament|extern "C" int fsync(int);\nint keep(int fd) { return fsync(fd); }
TABLE
)

failures=0
while IFS='|' read -r expected layer source; do
  plant_build
  printf '%b\n' "$source" >"$scratch/planted.cpp"
  "$compiler" -std=c++20 -O2 -D_FORTIFY_SOURCE=2 -I "$scratch/src" -c "$scratch/planted.cpp" -o "$scratch/planted.o"
  ar rs "$scratch/build/libvp_$layer.a" "$scratch/planted.o" 2>/dev/null
  if "$check" "$scratch/build" >/dev/null; then outcome=pass; else outcome=fail; fi
  if [ "$outcome" != "$expected" ]; then
    echo "expected $expected, got $outcome: $layer containing: $source"
    failures=1
  fi
done <<<"$cases"

plant_build
if ! "$check" "$scratch/build"; then
  echo "a clean build was refused"
  failures=1
fi
rm "$scratch/build/libvp_records.a"
if "$check" "$scratch/build" 2>/dev/null; then
  echo "a build without one layer's library was passed"
  failures=1
fi
exit $failures
