#!/usr/bin/env python3
"""Draws the program icon (a green disc with a ripe grain stalk) as a 32x32, 24-bit .ico file:
one image, 3,262 bytes. Run once; the result is committed as resources/qinghe.ico."""
import math
import struct
import sys

SIZE = 32


def pixel(x, y):
    """RGB of the pixel at (x, y), or None where the icon is transparent."""
    cx, cy = 15.5, 15.5
    r = math.hypot(x - cx, y - cy)
    if r > 15.5:
        return None
    # Disc: deep green towards the rim, lighter in the middle.
    t = r / 15.5
    base = (int(40 + 40 * (1 - t)), int(140 + 50 * (1 - t)), int(70 + 30 * (1 - t)))
    if r > 14.5:
        return (20, 90, 45)
    # Stalk: a gentle curve from bottom centre to the top right.
    sx = 15 + 4 * math.sin((31 - y) / 31 * math.pi / 2)
    if 8 <= y <= 27 and abs(x - sx) < 1.0:
        return (250, 245, 225)
    # Grains: small ellipses alternating on both sides of the upper stalk.
    for i in range(5):
        gy = 7 + i * 3.2
        gx = 15 + 4 * math.sin((31 - gy) / 31 * math.pi / 2)
        for side in (-1, 1):
            ex, ey = gx + side * 2.6, gy + 0.8
            if ((x - ex) / 1.9) ** 2 + ((y - ey) / 1.3) ** 2 <= 1:
                return (245, 200, 60)
    # Leaf on the left of the lower stalk.
    lx, ly = 11.5, 22.5
    dx, dy = x - lx, y - ly
    u = dx * math.cos(0.6) + dy * math.sin(0.6)
    v = -dx * math.sin(0.6) + dy * math.cos(0.6)
    if (u / 5.0) ** 2 + (v / 1.6) ** 2 <= 1:
        return (170, 225, 120)
    return base


def main(path):
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        bits = 0
        for x in range(SIZE):
            rgb = pixel(x, y)
            if rgb is None:
                xor += bytes((0, 0, 0))
                bits |= 1 << (31 - x)
            else:
                xor += bytes((rgb[2], rgb[1], rgb[0]))
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 22)
    data = directory + image
    assert len(data) == 3262, len(data)
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/qinghe.ico")
