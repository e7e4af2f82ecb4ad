#!/usr/bin/env bash
# Finds process-wide state that nothing puts back: every variable in src/ that lives for the whole
# process (at namespace scope, a static member or a function's static) and can change must be a
# platform::ProcessState, which the test reset walks, or a platform::NeverReset, which says why it
# is kept. Constants, constexpr and constinit tables are free, and so is a reference, which only
# names state declared elsewhere (where it is checked in turn) - unless it is bound to a new
# object (`T& x = *new T;`), which then is state that nothing declares: the one way to make state
# that is never destroyed is platform::lasting_state, which registers it. The register itself
# (platform/process_state.cpp) is the one exception. The parse is universal-ctags'.
# Usage: check-state.sh [SOURCE_ROOT] (default: the src/ beside this script).
set -euo pipefail
cd "${1:-$(dirname "$0")/../src}"

find . -type f \( -name '*.h' -o -name '*.cpp' \) ! -path './platform/process_state.cpp' | sort \
  | xargs -r ctags --output-format=json --sort=no --language-force=C++ --kinds-C++=+lv --fields=+nKSZ \
    --fields-C++=+{properties} -f - \
  | python3 -c '
import json, re, sys

REGISTERED = re.compile(r"\b(ProcessState|NeverReset|PartReset)\b")

def immutable(declaration, typeref):
    if re.search(r"\bconstexpr\b", declaration):
        return True
    kind = re.sub(r"(\[[^]]*\])+$", "", typeref.removeprefix("typename:").rstrip())
    if "*" in kind:
        # Each level of a pointer must be const, or what it points at can change.
        return kind.lstrip().startswith("const") and kind.rstrip().endswith("const")
    return re.search(r"\bconst\b", kind) is not None

NEW_OBJECT = re.compile(r"\*\s*\(?\s*new\b")

# The whole declaration, from the line of its name to the end of its initialiser.
def declaration_at(path, line_number):
    with open(path, encoding="utf-8", errors="replace") as source:
        lines = source.read().splitlines()[line_number - 1:]
    text = ""
    for line in lines:
        text += line.split("//")[0] + " "
        if ";" in line:
            break
    return text

found = 0
for line in sys.stdin:
    tag = json.loads(line)
    kind = tag.get("kind")
    properties = tag.get("properties", "").split(",")
    if kind == "variable":
        if tag.get("scopeKind", "namespace") not in ("namespace",):
            continue
    elif kind in ("local", "member"):
        if "static" not in properties and "thread_local" not in properties:
            continue
    else:
        continue
    declaration = tag.get("pattern", "")[2:-2]
    typeref = tag.get("typeref", "")
    name = re.escape(tag["name"])
    reference = typeref.rstrip().endswith("&") or re.search(r"\(\s*&\s*" + name + r"\s*\)", declaration)
    path = tag["path"].removeprefix("./")
    if reference and NEW_OBJECT.search(declaration_at(tag["path"], tag["line"])):
        print("state behind a reference to a new object: {}:{}: {} ({}) - make it with platform::lasting_state"
              .format(path, tag["line"], tag["name"], declaration.strip()))
        found = 1
        continue
    if reference or REGISTERED.search(typeref):
        continue
    if immutable(declaration, typeref):
        continue
    print("unregistered state: {}:{}: {} ({})".format(path, tag["line"], tag["name"], declaration.strip()))
    found = 1
sys.exit(found)
'
