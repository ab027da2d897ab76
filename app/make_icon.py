#!/usr/bin/env python3
"""Draws the program's icon, a train front on rails, and writes it as an .ico file with a 32x32
and a 16x16 image of 16 colours each.

usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

# The 16 colours of the classic palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, TEAL, SILVER, GREY, RED, YELLOW, WHITE = 0, 4, 6, 7, 8, 9, 11, 15
CLEAR = None


def inside_rounded(x, y, left, top, right, bottom, radius):
    """True when the pixel centre (x, y) lies in the rounded rectangle (unit coordinates)."""
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(u, v):
    """The colour at unit position (u, v), 0..1 from the top left, or CLEAR."""
    if not inside_rounded(u, v, 0.0, 0.0, 1.0, 1.0, 0.18):
        return CLEAR
    # Rails and sleepers along the bottom.
    if 0.86 <= v <= 0.92:
        return GREY
    if 0.80 <= v < 0.86 and int(u * 8) % 2 == 0:
        return BLACK
    # The train's front: a white body with a window band, headlights and a red stripe.
    if inside_rounded(u, v, 0.20, 0.10, 0.80, 0.80, 0.12):
        if 0.72 <= v:
            return BLACK if 0.30 <= u <= 0.70 else SILVER
        if 0.20 <= v <= 0.42 and 0.28 <= u <= 0.72:
            return NAVY
        if 0.52 <= v <= 0.62 and (0.26 <= u <= 0.36 or 0.64 <= u <= 0.74):
            return YELLOW
        if 0.46 <= v <= 0.50:
            return RED
        return WHITE
    return TEAL


def draw(size):
    """Rows top to bottom of palette indices or CLEAR, sampled at pixel centres."""
    return [[colour_at((x + 0.5) / size, (y + 0.5) / size) for x in range(size)]
            for y in range(size)]


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def image_bytes(size):
    pixels = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):  # bottom-up, as a DIB stores them
        indices = [BLACK if p is CLEAR else p for p in row]
        colour_rows.append(padded(bytes((indices[i] << 4) | indices[i + 1]
                                        for i in range(0, size, 2))))
        mask = bytearray((size + 7) // 8)
        for x, p in enumerate(row):
            if p is CLEAR:
                mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(padded(bytes(mask)))
    return header + palette + b"".join(colour_rows) + b"".join(mask_rows)


def icon_file(sizes):
    images = [image_bytes(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(icon_file([32, 16]))


if __name__ == "__main__":
    main()
