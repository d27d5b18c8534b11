#!/usr/bin/env python3
"""Draws kestr's program icon into an .ico file.

A blue rounded tile (the skin's accent colours) carrying a white arrow that
drops into a tray: what the program does, at a glance. The shapes are laid
out on a 16-unit grid so that the 16-pixel image falls on whole pixels; each
size is drawn from the same shapes with 8 x 8 samples per pixel for smooth
edges, as 32-bit images with alpha. Standard library only; the output is the
same on every run.

    python3 tools/icon/make-icon.py OUT.ico
"""
import struct
import sys

SIZES = (16, 20, 24, 32, 40, 48, 64)
SAMPLES = 8

TILE_TOP = (59, 130, 246)
TILE_BOTTOM = (29, 78, 216)
TILE_EDGE = (30, 64, 175)
GLYPH = (255, 255, 255)

# On the 16-unit grid.
TILE = (1.0, 1.0, 15.0, 15.0)
TILE_RADIUS = 3.0
EDGE = 0.75  # the darker rim, so the tile holds on light and dark backgrounds
SHAFT = (7.0, 3.0, 9.0, 8.5)
HEAD = ((4.0, 7.0), (12.0, 7.0), (8.0, 11.0))
TRAY = ((4.0, 12.0, 12.0, 13.0), (4.0, 10.0, 5.0, 13.0), (11.0, 10.0, 12.0, 13.0))


def in_rect(x, y, r):
    return r[0] <= x < r[2] and r[1] <= y < r[3]


def in_rounded(x, y, r, radius):
    if not in_rect(x, y, r):
        return False
    cx = min(max(x, r[0] + radius), r[2] - radius)
    cy = min(max(y, r[1] + radius), r[3] - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_triangle(x, y, t):
    (ax, ay), (bx, by), (cx, cy) = t
    d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
    d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
    d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def in_glyph(x, y):
    return in_rect(x, y, SHAFT) or in_triangle(x, y, HEAD) or any(in_rect(x, y, r) for r in TRAY)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def draw(size):
    """Rows of (r, g, b, a), top row first."""
    scale = 16.0 / size
    inner = (TILE[0] + EDGE, TILE[1] + EDGE, TILE[2] - EDGE, TILE[3] - EDGE)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            tile = edge = glyph = 0
            for sy in range(SAMPLES):
                y = (py + (sy + 0.5) / SAMPLES) * scale
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    if not in_rounded(x, y, TILE, TILE_RADIUS):
                        continue
                    tile += 1
                    if in_glyph(x, y):
                        glyph += 1
                    elif not in_rounded(x, y, inner, TILE_RADIUS - EDGE):
                        edge += 1
            if not tile:
                row.append((0, 0, 0, 0))
                continue
            y = (py + 0.5) * scale
            body = mix(TILE_TOP, TILE_BOTTOM, (y - TILE[1]) / (TILE[3] - TILE[1]))
            fill = tile - edge - glyph
            colour = tuple((body[i] * fill + TILE_EDGE[i] * edge + GLYPH[i] * glyph) / tile for i in range(3))
            alpha = tile / (SAMPLES * SAMPLES)
            row.append(tuple(int(round(c)) for c in colour) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def dib(rows):
    """One icon image: a 32-bit bottom-up DIB of twice the height, then the
    AND mask (set where the image is fully transparent)."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + bytes(pixels) + bytes(mask)


def ico(sizes):
    images = [dib(draw(s)) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(ico(SIZES))


if __name__ == "__main__":
    main()
