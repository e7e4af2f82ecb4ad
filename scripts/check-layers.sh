#!/usr/bin/env bash
# Keeps the include graph pointing down the layers: platform knows nothing above it, drivers
# know only the platform, the door services nothing of the game, and the game layers nothing of
# core (they reach its session-end paths through the door's). The game's layers stack machine,
# records, tournament, core. A folder-less or relative include ("../core/x.h", <../core/x.h>)
# names no layer and is refused too. The build enforces the same order (each layer compiles
# against a view of src/ with only its own folder and those below); this check also covers the
# headers, which the build compiles only inside the layers that include them.
# A lower layer may not declare by hand what a higher one defines either: a `namespace core {`
# inside the drivers is the same upward dependency as an include, written where the include
# check cannot see it.
# A further guard keeps the system calls in the platform: the layers above it include no
# operating-system interface header (<unistd.h>, <fcntl.h>, <sys/...>, <poll.h>, ...) and name no
# poll flag; what they need of the system, they ask of a platform helper
# (platform/ready_events.h names the readiness a watch asks for). A call that comes in through a
# platform header's includes is found in the built code: scripts/check-system-calls.sh.
# Tests reach a layer through its own interface (a line device of their own, the platform's
# time source and fault point): no file in src/ names an entry point kept for them, a function
# or variable whose name ends in `_for_test`.
# Usage: check-layers.sh [SOURCE_ROOT] (default: the src/ beside this script).
set -euo pipefail
cd "${1:-$(dirname "$0")/../src}"

layers="platform drivers door machine records tournament core"

allowed() {
  case "$1" in
    platform) echo "platform" ;;
    drivers) echo "platform drivers" ;;
    door) echo "platform drivers door" ;;
    machine) echo "platform drivers door machine" ;;
    records) echo "platform drivers door machine records" ;;
    tournament) echo "platform drivers door machine records tournament" ;;
    core) echo "platform drivers door machine records tournament core" ;;
  esac
}

# The layers above this one: the namespaces it may not open.
above() {
  local seen=0 layer
  for layer in $layers; do
    [ $seen -eq 1 ] && echo "$layer"
    [ "$layer" = "$1" ] && seen=1
  done
  return 0
}

# The lines of a folder's sources that match a pattern, as FILE:LINE:TEXT in the files' order:
# one grep over the folder, with no list of its files made first.
matching_lines() { grep -rnE --include='*.h' --include='*.cpp' -e "$2" "$1" | sort -t: -k1,1 -k2,2n; }

status=0
layer_names=$(tr ' ' '|' <<<"$layers")
include_directive='^[[:space:]]*#[[:space:]]*(include|include_next|import)[[:space:]]*'
include_target='#[[:space:]]*[a-z_]+[[:space:]]*["<]([^">]+)[">]'
for layer in $layers; do
  [ -d "$layer" ] || continue
  permitted=$(allowed "$layer")
  while IFS= read -r line; do
    file=${line%%:*}
    target=
    if [[ ${line#*:*:} =~ $include_target ]]; then target=${BASH_REMATCH[1]}; fi
    ok=0
    for entry in $permitted; do
      if [ "$target" = "$entry" ] || [[ "$target" == "$entry"/* ]]; then ok=1; fi
    done
    if [ $ok -eq 0 ]; then
      echo "layer violation: $file includes $target"
      status=1
    fi
  # Quoted includes, and any bracketed one that names a layer's folder or climbs out of one.
  done < <(matching_lines "$layer" \
    "$include_directive(\"|<(\\.|[^>]*/)?($layer_names)/|<\\.\\.)" || true)

  # One search for every namespace above the layer; the match says which.
  higher_names=$(above "$layer" | paste -sd '|')
  [ -n "$higher_names" ] || continue
  while IFS= read -r line; do
    [[ ${line#*:} =~ namespace[[:space:]]+($higher_names) ]] || true
    echo "layer violation: ${line%%:*} declares into namespace ${BASH_REMATCH[1]} (${line#*:})"
    status=1
  done < <(matching_lines "$layer" \
    "(^|[^[:alnum:]_:])namespace[[:space:]]+($higher_names)([[:space:]]*(\\{|::)|[[:space:]]*$)" || true)
done

system_header='<(unistd|fcntl|poll|termios|dirent|signal|pty|netdb|pwd|grp|sched|spawn|semaphore|mqueue|ifaddrs|dlfcn)\.h>|<(sys|netinet|arpa|linux|asm|net)/[^>]+>'
poll_flag='(^|[^[:alnum:]_])POLL(IN|OUT|PRI|HUP|ERR|NVAL|RDHUP|RDNORM|RDBAND|WRNORM|WRBAND|MSG)([^[:alnum:]_]|$)'
for layer in drivers door machine records tournament core; do
  [ -d "$layer" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/' <<<"$line")
    echo "system header above the platform: $file includes <$target> (use a platform helper)"
    status=1
  done < <(matching_lines "$layer" "$include_directive($system_header)" || true)
  while IFS= read -r line; do
    echo "poll flag above the platform: ${line%%:*} (use platform/ready_events.h)"
    status=1
  done < <(matching_lines "$layer" "$poll_flag" || true)
done

# Inside each layer's folder the files stand in layers too: no file includes one that includes it
# back, directly or through others (a header and the source of its name count as one file, as
# they are one piece). Where two files need each other, what they share stands in a small file
# of its own below both (machine/bankroll.h), or one hands the other only what it asks through a
# narrow interface (drivers/line_status.h).
# One run of the graph search takes every folder (a python start per folder was most of the
# check's time on a small tree).
while IFS=$'\t' read -r layer loop; do
  echo "include loop inside $layer/: $loop"
  status=1
done < <(python3 - $layers <<'PYTHON'
import os, re, sys

def loops_in(layer):
    include = re.compile(r'^\s*#\s*include\s*"' + re.escape(layer) + r'/([^"]+)\.(?:h|cpp)"', re.M)
    edges = {}
    for name in sorted(os.listdir(layer)):
        stem, extension = os.path.splitext(name)
        if extension not in (".h", ".cpp"):
            continue
        with open(os.path.join(layer, name), encoding="utf-8", errors="replace") as source:
            targets = set(include.findall(source.read()))
        edges.setdefault(stem, set()).update(target for target in targets if target != stem)

    # The strongly connected pieces of the graph (Tarjan's), each loop once.
    index, low, stack, on_stack, counter, found = {}, {}, [], set(), [0], []
    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            piece = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                piece.append(member)
                if member == node:
                    break
            if len(piece) > 1:
                found.append(", ".join(sorted(piece)) + " include one another")
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found

for layer in sys.argv[1:]:
    if os.path.isdir(layer):
        for loop in loops_in(layer):
            print(layer + "\t" + loop)
PYTHON
)

# Comments are left out: only code declares or calls a name.
while IFS= read -r line; do
  echo "test entry point in src/: ${line%%:*} (${line#*:})"
  status=1
done < <(matching_lines . '^([^/]|/[^/])*[[:alnum:]]_for_tests?([^[:alnum:]_]|$)' || true)
exit $status
