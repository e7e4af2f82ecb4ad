#!/usr/bin/env bash
# Every function a header in src/ offers has a caller in src/. One that only the tests call is an
# entry point kept for them - a seam, whatever its name (tests reach a layer through its own
# interface: a fake line device, the clock's time source, the fault point); one that nothing calls
# is dead code. A use is the name in code outside its own declarations and definitions (comments
# do not count; a static_assert does). Constructors, destructors and operators are left out: they
# are called by their type. The functions uncalled today, each kept for a reason the list gives,
# are in scripts/uncalled-functions.txt; the check refuses any other.
# Usage: check-callers.sh [SOURCE_ROOT [LIST]] (default: the src/ and the list beside this script).
set -euo pipefail
list=$(cd "$(dirname "$0")" && pwd)/uncalled-functions.txt
cd "${1:-$(dirname "$0")/../src}"
list=${2:-$list}

if ! command -v ctags >/dev/null; then
  echo "check-callers.sh: ctags is missing (scripts/ensure-deps.sh --for-tests installs it)" >&2
  exit 2
fi

find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort \
  | xargs -r ctags --output-format=json --sort=no --language-force=C++ --kinds-C++=fp --fields=+nKSZ -f - \
  | python3 -c '
import json, os, re, sys

listed = set()
with open(sys.argv[1], encoding="utf-8") as entries:
    for entry in entries:
        entry = entry.split("#")[0].split()
        if len(entry) == 2:
            listed.add(tuple(entry))

tags = [json.loads(line) for line in sys.stdin if line.startswith("{")]
for tag in tags:
    tag["path"] = tag["path"].removeprefix("./")

def code_lines(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        text = source.read()
    text = re.sub(r"/\*.*?\*/", lambda comment: "\n" * comment.group(0).count("\n"), text, flags=re.S)
    return [re.sub(r"//.*", "", line) for line in text.splitlines()]

# A static_assert that ctags takes for a declaration is a use.
def own(tag):
    return "static_assert" not in tag.get("pattern", "")

own_lines = {}
for tag in filter(own, tags):
    own_lines.setdefault(tag["name"], set()).add((tag["path"], tag["line"]))

used = set()
for directory, _, names in os.walk("."):
    for name in names:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(directory, name).removeprefix("./")
        for number, line in enumerate(code_lines(path), 1):
            for word in set(re.findall(r"[A-Za-z_]\w*", line)):
                if word in own_lines and (path, number) not in own_lines[word]:
                    used.add(word)

found = 0
seen = set()
for tag in filter(own, tags):
    name, path = tag["name"], tag["path"]
    scope = tag.get("scope", "").split("::")[-1]
    if not path.endswith(".h") or name.startswith(("operator", "~", "__anon")) or name in (scope, "main"):
        continue
    if name in used or (path, name) in listed or (path, name) in seen:
        continue
    seen.add((path, name))
    print("no caller in src/: {}:{}: {} (a seam for the tests, or dead code)".format(path, tag["line"], name))
    found = 1
sys.exit(found)
' "$list"
