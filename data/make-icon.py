#!/usr/bin/env python3
"""Draws the application icon (a list page with a faceted gem) into PNG files.

Standard library only, so it runs anywhere: shapes are tested per sub-sample
and averaged for smooth edges. Usage: make-icon.py [OUTPUT_DIR]
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drawing import inside_polygon, rounded_rect  # noqa: E402

BACKGROUND = (32, 96, 160)
PAGE = (255, 255, 255)
LINE = (120, 150, 180)
GEM = (240, 170, 40)
GEM_DARK = (200, 120, 20)


def colour_at(x, y):
    """Colour of the point (x, y) in a unit square, or None outside the icon."""
    colour = None
    if rounded_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.16):
        colour = BACKGROUND
    page = [(0.20, 0.12), (0.62, 0.12), (0.78, 0.28), (0.78, 0.88), (0.20, 0.88)]
    if inside_polygon(x, y, page):
        colour = PAGE
        if inside_polygon(x, y, [(0.62, 0.12), (0.78, 0.28), (0.62, 0.28)]):
            colour = LINE
        for top in (0.36, 0.48, 0.60):
            if 0.28 <= x <= 0.56 and top <= y <= top + 0.045:
                colour = LINE
    gem = [(0.60, 0.56), (0.86, 0.56), (0.92, 0.64), (0.73, 0.92), (0.54, 0.64)]
    if inside_polygon(x, y, gem):
        colour = GEM
        if inside_polygon(x, y, [(0.54, 0.64), (0.92, 0.64), (0.73, 0.92)]) and x > 0.73:
            colour = GEM_DARK
    return colour


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter type "none"
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = samples * samples
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // n))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for size in (32, 256):
        name = "quillfacet.png" if size == 256 else "quillfacet-%d.png" % size
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
