"""The one BMP writer of the project's scripts: the sample bundle's pictures
(scripts/make-sample.py) and the fuzz seeds' picture variants (tests/fuzz/make-corpus.py)."""
import struct

BLACK_WHITE = ((0, 0, 0), (255, 255, 255))


def bmp(width, height, black, header=40, palette=BLACK_WHITE, bits=1, top_down=False,
        compression=0, colours=2, gap=0):
    """A BMP file's bytes, `width` x `height`; black(x, y) is True for a black pixel, y = 0 the
    top row. One-bit rows take a pixel's bit from its colour's place in a palette that starts
    with black (anything else counts as starting with white); rows of other depths stay zero.
    `header` is the info header's size (12 for the OS/2 core header, whose palette entries take
    3 bytes), `gap` the bytes left between the palette and the rows."""
    stride = (width * bits + 31) // 32 * 4
    white = 1 if palette[0] == (0, 0, 0) else 0
    body = bytearray()
    for y in (range(height) if top_down else reversed(range(height))):
        line = bytearray(stride)
        if bits == 1:
            for x in range(width):
                if (not black(x, y)) == bool(white):
                    line[x // 8] |= 0x80 >> (x % 8)
        body += line
    entry = 3 if header == 12 else 4
    pal = b"".join(bytes((b, g, r)) + (b"" if entry == 3 else b"\0") for r, g, b in palette)
    offset = 14 + header + len(pal) + gap
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1,
                           bits, compression, len(body), 2835, 2835, colours, colours)
        info = (info + bytes(max(0, header - len(info))))[:header]
        info = struct.pack("<I", header) + info[4:]
    return (b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + pal +
            bytes(gap) + bytes(body))


def bmp_of_rows(rows, **options):
    """A BMP of '#' (black) and '.' (white) rows, top row first; options as for bmp()."""
    width = len(rows[0]) if rows else 0
    return bmp(width, len(rows), lambda x, y: rows[y][x] == "#", **options)
