#!/usr/bin/env python3
"""Draws the program's two pointers into Windows pointer files.

HAND-M.CUR: a pointing hand shown over push buttons (hot spot at the tip of
the index finger). drag.ico: an up-and-down arrow over a list row, shown while
a row of the file list is dragged. Both are 32 x 32, 32 bits per pixel with
an AND mask, white with a black outline. Standard library only.
Usage: make-pointers.py [OUTPUT_DIR]
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drawing import inside_polygon, rounded_rect  # noqa: E402

SIZE = 32
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def hand(x, y):
    return (rounded_rect(x, y, 10, 1, 15, 18, 2.5)        # index finger
            or rounded_rect(x, y, 15, 9, 19, 18, 2)       # middle finger
            or rounded_rect(x, y, 19, 10, 23, 18, 2)      # ring finger
            or rounded_rect(x, y, 23, 11, 27, 19, 2)      # little finger
            or inside_polygon(x, y, [(3, 15), (6, 13), (12, 19), (10, 23)])  # thumb
            or rounded_rect(x, y, 9, 15, 27, 29, 4))      # palm


def hand_creases(x, y):
    # Dark lines between the folded fingers.
    return (x in (15, 19, 23) and 12 <= y <= 16)


def arrows(x, y):
    up = inside_polygon(x, y, [(16, 1), (25, 10), (19, 10), (19, 12), (13, 12), (13, 10), (7, 10)])
    down = inside_polygon(x, y, [(16, 31), (25, 22), (19, 22), (19, 20), (13, 20), (13, 22), (7, 22)])
    row = rounded_rect(x, y, 3, 13, 29, 19, 1.5)
    return up or down or row


def row_lines(x, y):
    # The text lines of the dragged row.
    return y == 16 and 6 <= x <= 26 and x not in (12, 13, 19, 20)


def render(shape, marks):
    """Rows of (r, g, b, a), top row first: filled shape white, outline and
    marks black, everything else transparent."""
    filled = [[shape(x + 0.5, y + 0.5) for x in range(SIZE)] for y in range(SIZE)]
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if filled[y][x]:
                colour = BLACK if marks(x, y) else WHITE
                row.append(colour + (255,))
                continue
            edge = any(0 <= y + dy < SIZE and 0 <= x + dx < SIZE and filled[y + dy][x + dx]
                       for dy in (-1, 0, 1) for dx in (-1, 0, 1))
            row.append(BLACK + (255,) if edge else (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def pointer_file(pixels, kind, hot_x=0, hot_y=0):
    """A .cur (kind 2, with hot spot) or .ico (kind 1) file of one image."""
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):  # DIB rows run bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack('>I', bits)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + bytes(xor) + bytes(mask)
    planes_or_x, bits_or_y = (hot_x, hot_y) if kind == 2 else (1, 32)
    directory = struct.pack('<HHH', 0, kind, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, planes_or_x, bits_or_y, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(out, 'HAND-M.CUR'), 'wb') as f:
        f.write(pointer_file(render(hand, hand_creases), 2, hot_x=12, hot_y=1))
    with open(os.path.join(out, 'drag.ico'), 'wb') as f:
        f.write(pointer_file(render(arrows, row_lines), 1))


if __name__ == '__main__':
    main()
