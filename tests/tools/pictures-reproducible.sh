#!/usr/bin/env bash
# `make pictures` paints the documentation's pictures from the recorded session in
# tools/recordings/: two runs give identical files, and they are the pictures committed in
# docs/pictures/, so painting them leaves the tree as it was.
#
#   tests/tools/pictures-reproducible.sh SCREEN_PICTURE_BINARY SOURCE_DIRECTORY
set -euo pipefail
painter=${1:?usage: pictures-reproducible.sh SCREEN_PICTURE_BINARY SOURCE_DIRECTORY}
source=${2:?usage: pictures-reproducible.sh SCREEN_PICTURE_BINARY SOURCE_DIRECTORY}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vpoker-pictures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0
for screen in machine hand records tournament; do
    for run in first second; do
        mkdir -p "$scratch/$run"
        "$painter" "$source/tools/recordings/$screen.ans" "$scratch/$run/$screen.png"
    done
    cmp -s "$scratch/first/$screen.png" "$scratch/second/$screen.png" \
        || { echo "FAILED: two runs paint $screen.png differently" >&2; failed=1; }
    cmp -s "$scratch/first/$screen.png" "$source/docs/pictures/$screen.png" \
        || { echo "FAILED: docs/pictures/$screen.png is not what tools/recordings/$screen.ans paints (make pictures)" >&2; failed=1; }
done
[ $failed -eq 0 ] || exit 1
echo "the pictures are the recording's, run after run"
