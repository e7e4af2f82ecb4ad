#!/usr/bin/env python3
"""The scores bulletin's ANSI page through a BBS art renderer: the built door writes the page from
the fixture's data files, ansilove paints it as a BBS art viewer does (a terminal that moves to
the next row as soon as the 80th column is written), and the picture must be the cabinet of 80 x
23 cells, every row in its place, in the machine's colours.

Usage: bulletin_ansi_check.py VPOKER FIXTURE_DIRECTORY"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

CELL_WIDTH, CELL_HEIGHT = 8, 16

# The VGA colours the renderer paints the PC's colours in.
BLACK, GREEN, CYAN = (0, 0, 0), (0, 170, 0), (0, 170, 170)
LIGHT_GREEN, LIGHT_CYAN, YELLOW, WHITE = (85, 255, 85), (85, 255, 255), (255, 255, 85), (255, 255, 255)

# (row, column) from 1, what the cell is, and the two colours its pixels must be: the glyph's
# and the background's.
CELLS = [
    (1, 1, "the frame's corner", {LIGHT_GREEN, GREEN}),
    (12, 80, "the frame's side", {LIGHT_GREEN, GREEN}),
    (2, 21, "the title's V", {WHITE, GREEN}),
    (3, 3, "a label's L", {WHITE, BLACK}),
    (3, 23, "a name's <", {LIGHT_CYAN, BLACK}),
    (7, 3, "a label bar's T", {BLACK, GREEN}),
    (8, 5, "a place's 1", {CYAN, BLACK}),
    (8, 50, "a bankroll's $", {YELLOW, BLACK}),
    (23, 5, "the M of when the page was made", {WHITE, GREEN}),
]


def png_pixels(data):
    """The picture's width, height and rows of (r, g, b), for the 8-bit or smaller palette PNGs
    the renderer writes."""
    position, chunks = 8, {}
    idat = b""
    while position < len(data):
        (length,) = struct.unpack(">I", data[position : position + 4])
        kind = data[position + 4 : position + 8]
        body = data[position + 8 : position + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        position += 12 + length
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    if colour_type != 3:
        raise SystemExit(f"the renderer wrote a PNG of colour type {colour_type}, not a palette")
    palette = [tuple(chunks[b"PLTE"][i : i + 3]) for i in range(0, len(chunks[b"PLTE"]), 3)]
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, previous, offset = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[offset], bytearray(raw[offset + 1 : offset + 1 + stride])
        offset += 1 + stride
        for i in range(stride):
            left = line[i - 1] if i >= 1 else 0
            up, corner = previous[i], previous[i - 1] if i >= 1 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up), (abs(estimate - corner), 2, corner))
                line[i] = (line[i] + nearest[2]) & 0xFF
        previous = line
        per_byte = 8 // depth
        indexes = [(line[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1) for x in range(width)]
        rows.append([palette[index] for index in indexes])
    return width, height, rows


def main():
    vpoker, fixture = os.path.abspath(sys.argv[1]), sys.argv[2]
    if shutil.which("ansilove") is None:
        print("ansilove is not installed (scripts/ensure-deps.sh --for-tests installs it)")
        return 77
    with tempfile.TemporaryDirectory() as directory:
        for name in os.listdir(fixture):
            shutil.copy(os.path.join(fixture, name), directory)
        environment = dict(os.environ, VPOKER_CLOCK_START="1994-03-07T12:00:00")
        run = subprocess.run([vpoker, "bulletin", "ans", "scores.ans"], cwd=directory, capture_output=True, env=environment)
        if run.returncode != 0:
            print(f"vpoker exited with {run.returncode}: {run.stderr!r}")
            return 1
        paint = subprocess.run(["ansilove", "-o", "scores.png", "scores.ans"], cwd=directory, capture_output=True)
        if paint.returncode != 0:
            print(f"ansilove exited with {paint.returncode}: {paint.stdout!r} {paint.stderr!r}")
            return 1
        width, height, pixels = png_pixels(open(os.path.join(directory, "scores.png"), "rb").read())
    problems = []
    if (width, height) != (80 * CELL_WIDTH, 23 * CELL_HEIGHT):
        problems.append(f"a picture of {width} x {height} pixels, not 80 x 23 cells: a row wrapped or a blank row came between")
    else:
        for row, column, what, colours in CELLS:
            found = {
                pixels[(row - 1) * CELL_HEIGHT + y][(column - 1) * CELL_WIDTH + x]
                for y in range(CELL_HEIGHT)
                for x in range(CELL_WIDTH)
            }
            if found != colours:
                problems.append(f"{what} at {row},{column}: colours {sorted(found)}, expected {sorted(colours)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
