#!/usr/bin/env bash
# The checks of examples/ that need no BBS: every BBS has its folder, every script parses as
# POSIX sh (dash, as /bin/sh is on Debian), the TOML parses, and the crontab's lines have
# five time fields and a command; each BBS's door entry has the fields that BBS reads and is
# printed in docs/bbs-setup.md as it stands, and the launchers of the BBSes that give a node
# number alone find that node's drop file where the BBS writes it, run as the BBS runs them.
#
#   tests/examples/check-examples.sh EXAMPLES_DIRECTORY
set -euo pipefail
examples=${1:?usage: check-examples.sh EXAMPLES_DIRECTORY}
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}

for bbs in synchronet enigma mystic wwiv magicka talisman envy cron systemd; do
    [ -n "$(ls -A "$examples/$bbs" 2>/dev/null)" ] || fail "no examples for $bbs"
done

shell=$(command -v dash || command -v sh)
while IFS= read -r -d '' script; do
    "$shell" -n "$script" || fail "$script does not parse"
    [ -x "$script" ] || fail "$script is not executable"
done < <(find "$examples" -name '*.sh' -print0)

while IFS= read -r -d '' file; do
    python3 -c 'import sys, tomllib; tomllib.load(open(sys.argv[1], "rb"))' "$file" || fail "$file does not parse"
done < <(find "$examples" -name '*.toml' -print0)

while IFS= read -r line; do
    case $line in '' | '#'*) continue ;; esac
    read -r minute hour day month weekday command <<<"$line"
    for field in "$minute" "$hour" "$day" "$month" "$weekday"; do
        [[ $field =~ ^[0-9*/,-]+$ ]] || fail "crontab line \"$line\": \"$field\" is no time field"
    done
    [ -n "${command:-}" ] || fail "crontab line \"$line\" has no command"
done <"$examples/cron/vpoker.crontab"

# Envy drops a [[door]] entry without key or script without a word; Talisman has no table of
# doors, only menu items, and RUNDOOR's data is the script's full path; Magicka's RUNDOOR
# names a doors.ini section, whose stdio-mode command is a path alone.
python3 - "$examples" <<'PYTHON' || fail "a BBS's door entry is incomplete, or not as docs/bbs-setup.md prints it"
import configparser, os, sys, tomllib

examples = sys.argv[1]
problems = []

with open(os.path.join(examples, "envy", "doors.toml"), "rb") as file:
    envy = tomllib.load(file)
doors = envy.get("door", [])
if not doors:
    problems.append("envy/doors.toml has no [[door]] entry")
for door in doors:
    for field in ("key", "name", "category", "script"):
        if not isinstance(door.get(field), str) or not door[field]:
            problems.append(f"envy/doors.toml: a door has no {field}")
    script = door.get("script", "")
    if not script.startswith("/") or " " in script:
        problems.append(f"envy/doors.toml: script {script!r} is not a path alone (Envy runs it with no shell)")
    if not os.path.isfile(os.path.join(examples, "envy", os.path.basename(script))):
        problems.append(f"envy/doors.toml: script {script!r} names no launcher of examples/envy")

with open(os.path.join(examples, "talisman", "doors.toml"), "rb") as file:
    talisman = tomllib.load(file)
if "door" in talisman:
    problems.append("talisman/doors.toml has a [[door]] table, which Talisman does not read")
items = [item for item in talisman.get("menuitem", []) if item.get("command") == "RUNDOOR"]
if not items:
    problems.append("talisman/doors.toml has no RUNDOOR menu item")
for item in items:
    data = item.get("data", "")
    if not data.startswith("/") or not os.path.isfile(os.path.join(examples, "talisman", os.path.basename(data))):
        problems.append(f"talisman/doors.toml: data {data!r} names no launcher of examples/talisman by its full path")
    if not item.get("hotkey"):
        problems.append("talisman/doors.toml: the menu item has no hotkey")

ini = configparser.ConfigParser(inline_comment_prefixes=None)
ini.read(os.path.join(examples, "magicka", "doors.ini"))
with open(os.path.join(examples, "magicka", "doors.mnu")) as file:
    menu = dict(line.split(None, 1) for line in file.read().splitlines() if line.strip())
if menu.get("COMMAND") != "RUNDOOR" or not menu.get("HOTKEY"):
    problems.append("magicka/doors.mnu is no RUNDOOR item with a hotkey")
section = menu.get("DATA", "")
if section not in ini:
    problems.append(f"magicka/doors.mnu runs {section!r}, which magicka/doors.ini has no section for")
else:
    door = ini[section]
    command = door.get("command", "")
    if door.get("stdio") != "true" or not command.startswith("/") or " " in command:
        problems.append(f"magicka/doors.ini: [{section}] is no stdio-mode door whose command is a path alone")
    elif not os.path.isfile(os.path.join(examples, "magicka", os.path.basename(command))):
        problems.append(f"magicka/doors.ini: command {command!r} names no launcher of examples/magicka")

# The entries docs/bbs-setup.md prints are the example files' own lines (their comments left
# out), so a sysop who copies from the page gets what the tests read.
setup_page = os.path.join(os.path.dirname(os.path.abspath(examples)), "docs", "bbs-setup.md")
if os.path.isfile(setup_page):
    with open(setup_page) as file:
        page = file.read().splitlines()
    for example in ("envy/doors.toml", "talisman/doors.toml", "magicka/doors.ini", "magicka/doors.mnu"):
        with open(os.path.join(examples, example)) as file:
            lines = [line for line in file.read().splitlines() if line.strip() and line[0] not in "#;"]
        if not any(page[start:start + len(lines)] == lines for start in range(len(page))):
            problems.append(f"docs/bbs-setup.md does not print {example} as it stands")

for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PYTHON

# WWIV's chain editor keeps 79 characters of Filename and cuts a longer one without a word.
while IFS= read -r line; do
    filename=${line#*Filename}
    filename=${filename#"${filename%%[! ]*}"}
    [ ${#filename} -le 79 ] || fail "wwiv/chain.txt: a Filename of ${#filename} characters, which WWIV cuts at 79: $filename"
done < <(grep -E '^ *Filename ' "$examples/wwiv/chain.txt")

# The launchers, each started as its BBS starts it (from another directory, with the BBS's
# arguments), in a data directory of their own with run-vpoker.sh and door.cfg beside them.
# In place of the door a fake program records where it was started, with what, and which
# drop file the node's door.cfg names.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/fake-vpoker" <<'FAKE'
#!/bin/sh
configuration=$1
drop=$(sed -n 2p "$configuration")
{
    echo "directory=$(pwd -P)"
    echo "arguments=$*"
    echo "drop=$(readlink -f "$drop")"
    echo "kind=$(sed -n 6p "$configuration")"
} >"$RECORD"
FAKE
chmod +x "$scratch/fake-vpoker"

# launcher_check NAME LAUNCHER DROP_FILE EXPECTED_ARGUMENTS EXPECTED_KIND [VARIABLE=VALUE...] -- [ARGUMENT...]
launcher_check() {
    local name=$1 launcher=$2 drop_file=$3 expected_arguments=$4 expected_kind=$5
    shift 5
    local variables=()
    while [ "$1" != -- ]; do variables+=("$1"); shift; done
    shift
    local data=$scratch/$name/data record=$scratch/$name/record
    mkdir -p "$data" "$scratch/$name/bbs-run" "$(dirname "$drop_file")"
    cp "$examples/door.cfg" "$examples/run-vpoker.sh" "$examples/$launcher" "$data/"
    cp "$examples/remote/DOOR.SYS" "$drop_file"
    if ! (cd "$scratch/$name/bbs-run" && env "${variables[@]}" VPOKER="$scratch/fake-vpoker" RECORD="$record" \
        "$data/$(basename "$launcher")" "$@"); then
        fail "$name: $launcher $* failed"
        return
    fi
    local expected
    expected=$(printf 'directory=%s\narguments=%s\ndrop=%s\nkind=%s' "$(cd "$data" && pwd -P)" \
        "$expected_arguments" "$(readlink -f "$drop_file")" "$expected_kind")
    [ "$(cat "$record" 2>/dev/null)" = "$expected" ] \
        || fail "$name: $launcher $* started the door as
$(cat "$record" 2>/dev/null)
and not as
$expected"
    rm -rf "${scratch:?}/$name"
}

launcher_check envy envy/envy-vpoker.sh "$scratch/envy/temp/3/door.sys" "nodes/3/door.cfg" 2 \
    ENVY_TEMP_PATH="$scratch/envy/temp" -- 3
launcher_check talisman talisman/talisman-vpoker.sh "$scratch/talisman/temp/2/door.sys" "nodes/2/door.cfg" 2 \
    TALISMAN_TEMP_PATH="$scratch/talisman/temp" -- 2
launcher_check magicka-stdio magicka/magicka-vpoker.sh "$scratch/magicka-stdio/bbs/node4/door.sys" \
    "nodes/4/door.cfg" 2 MAGICKA_NODE_DIRECTORY="$scratch/magicka-stdio/bbs/node%s" -- 4 9
launcher_check magicka-socket magicka/magicka-vpoker.sh "$scratch/magicka-socket/bbs/node4/door32.sys" \
    "nodes/4/door.cfg --telnet" 0 MAGICKA_NODE_DIRECTORY="$scratch/magicka-socket/bbs/node%s" \
    VPOKER_MAGICKA_IO=socket -- 4 9

# Started with no node, a launcher says how it is used and starts nothing.
for launcher in envy/envy-vpoker.sh talisman/talisman-vpoker.sh; do
    if message=$("$examples/$launcher" 2>&1 </dev/null); then
        fail "$launcher with no node succeeded"
    else
        case $message in *usage:*) ;; *) fail "$launcher with no node said \"$message\", not its usage" ;; esac
    fi
done

[ $failed -eq 0 ] || exit 1
echo "the examples parse and the launchers find each node's drop file"
