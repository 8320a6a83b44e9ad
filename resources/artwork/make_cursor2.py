#!/usr/bin/env python3
"""Draws the freehand pointer CURSOR_2: a 32x32 arrow, black with a white
outline, its tip (the hot spot) at (6, 0). Writes resources/cursors/CURSOR_2.png
with nothing but the standard library.
"""
import os
import struct
import zlib

SIZE = 32
# The arrow's outline, tip first (pixel corners, x to the right, y down).
ARROW = [(6, 0), (6, 17), (10, 13), (13, 20), (15, 19), (12, 12), (17, 12)]


def inside(px, py, poly):
    """Even-odd test of the point (px, py) against the polygon."""
    hit = False
    for (x1, y1), (x2, y2) in zip(poly, poly[1:] + poly[:1]):
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def pixels():
    body = [[inside(x + 0.5, y + 0.5, ARROW) for x in range(SIZE)] for y in range(SIZE)]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if body[y][x]:
                row.append((0, 0, 0, 255))
                continue
            near = any(body[y + dy][x + dx]
                       for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                       if 0 <= y + dy < SIZE and 0 <= x + dx < SIZE)
            row.append((255, 255, 255, 255) if near else (0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cursors", "CURSOR_2.png")
    with open(out, "wb") as f:
        f.write(png(pixels()))
