#!/usr/bin/env python3
"""Draws the web version's icons: the hole on its green platform under the game's sky, in the game's palette.

    tools/web/icons.py OUT_DIR

Writes icon-192.png and icon-512.png (the home screen and the install prompt), icon-maskable-512.png (the
same with its picture inside the middle 60%, which every launcher's mask keeps) and apple-touch-icon.png
(180 px). Plain Python: each pixel is the mean of 3x3 samples, written as an 8-bit RGB PNG.
"""
import argparse
import os
import struct
import sys
import zlib

SKY_TOP = (0x9f, 0xd8, 0xf5)
SKY = (0x7e, 0xc8, 0xf0)      # the page's own background
GRASS = (0x8f, 0xd1, 0x6a)
GRASS_EDGE = (0x6a, 0xad, 0x4e)
RIM = (0x4a, 0x3f, 0x66)
HOLE = (0x2b, 0x24, 0x40)
COIN = (0xff, 0xd2, 0x4a)
SAMPLES = 3


def colour_at(x, y, scale):
    """The picture at (x, y) in 0..1 (y down); scale < 1 draws it smaller about the middle."""
    u, v = (x - 0.5) / scale, (y - 0.5) / scale
    # the platform: a rounded square seen a little from above, its front edge darker
    def in_round_rect(u, v, half_w, half_h, r):
        dx, dy = max(abs(u) - (half_w - r), 0.0), max(abs(v) - (half_h - r), 0.0)
        return dx * dx + dy * dy <= r * r
    hole = (u / 0.25) ** 2 + ((v - 0.02) / 0.16) ** 2
    coin = ((u - 0.2) / 0.075) ** 2 + ((v + 0.2) / 0.075) ** 2
    if coin <= 1.0:
        return COIN
    if hole <= 1.0:
        return HOLE if hole <= 0.72 else RIM
    if in_round_rect(u, v + 0.03, 0.38, 0.3, 0.09):
        return GRASS
    if in_round_rect(u, v - 0.01, 0.38, 0.3, 0.09):
        return GRASS_EDGE
    t = min(max(y, 0.0), 1.0)
    return tuple(round(a + (b - a) * t) for a, b in zip(SKY_TOP, SKY))


def draw(size, scale):
    rows = []
    for py in range(size):
        row = bytearray([0])  # the PNG filter of the row: none
        for px in range(size):
            acc = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size, scale)
                    acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]
            n = SAMPLES * SAMPLES
            row += bytes((acc[0] // n, acc[1] // n, acc[2] // n))
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(width, height, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out", metavar="OUT_DIR", help="where the icons go")
    out = ap.parse_args().out
    os.makedirs(out, exist_ok=True)
    # The picture fills 90% of a plain icon, 60% of a maskable one.
    for name, size, scale in (("icon-192.png", 192, 1.0), ("icon-512.png", 512, 1.0),
                              ("icon-maskable-512.png", 512, 0.66), ("apple-touch-icon.png", 180, 1.0)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw(size, scale))
    return 0


if __name__ == "__main__":
    sys.exit(main())
