#!/usr/bin/env python3
"""Draws the program icon of make_icon.py at the sizes of the desktop's icon theme, as PNG files
(resources/icons/qinghe-SIZE.png). Each pixel averages 4x4 samples of the 32x32 drawing, so the
large sizes are drawn, not enlarged. Run once; the results are committed."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_icon import SIZE, pixel  # noqa: E402

SIZES = (16, 32, 48, 128, 256)
SAMPLES = 4


def rgba(size):
    rows = []
    scale = SIZE / size
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    # The drawing's pixel centres sit at whole coordinates.
                    px = (x + (sx + 0.5) / SAMPLES) * scale - 0.5
                    py = (y + (sy + 0.5) / SAMPLES) * scale - 0.5
                    colour = pixel(px, py)
                    if colour is not None:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((r // a, g // a, b // a, 255 * a // (SAMPLES * SAMPLES)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main(directory):
    os.makedirs(directory, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(directory, f"qinghe-{size}.png"), "wb") as out:
            out.write(png(size, rgba(size)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/icons")
