#!/usr/bin/env bash
# Runs one of the JavaScript checks of tests/examples/ with node, giving it the node_modules
# that scripts/ensure-deps.sh fills:
#
#   scripts/node-check.sh SCRIPT.js [ARGUMENT...]
#
# Where node or an npm package it needs is missing the check is skipped (77), except in CI
# (CI=true), where a check that cannot run fails: it must never pass unseen.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
node_modules=$repository/build-node/node_modules

missing=
command -v node >/dev/null || missing="node"
[ -f "$node_modules/hjson/package.json" ] || missing="${missing:+$missing and }the npm package hjson"
if [ -n "$missing" ]; then
    if [ "${CI:-}" = true ]; then
        echo "FAILED: $missing is not installed (scripts/ensure-deps.sh --for-tests installs it)" >&2
        exit 1
    fi
    echo "skipped: $missing is not installed (scripts/ensure-deps.sh --for-tests installs it)"
    exit 77
fi
script=$1
shift
NODE_PATH=$node_modules exec node "$script" "$@"
