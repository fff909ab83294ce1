#!/usr/bin/python3
"""Draws the picture of the setup program's finish page: Morvane's icon on the
page's white, in the size the page's picture takes at 96 dpi (164 x 314), as a
24-bit BMP (the setup program loads no other kind).

    finish_picture.py ICON.png OUTPUT.bmp

ICON.png is one of the icon's PNG files (8-bit RGBA, not interlaced)."""

import struct
import sys
import zlib

WIDTH, HEIGHT = 164, 314
ICON_TOP = 48
WHITE = (255, 255, 255)


def read_png_rgba(path):
    """The width, height and rows of (r, g, b, a) tuples of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    offset, header, idat = 8, None, b""
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"{path}: not 8-bit RGBA without interlacing")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[x] = (line[x] + predictor) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: unknown row filter {kind}")
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return width, height, rows


def main(icon_path, output_path):
    icon_width, icon_height, icon = read_png_rgba(icon_path)
    left = (WIDTH - icon_width) // 2
    pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]
    for y in range(icon_height):
        for x in range(icon_width):
            r, g, b, a = icon[y][x]
            pixels[ICON_TOP + y][left + x] = tuple((c * a + w * (255 - a) + 127) // 255
                                                    for c, w in zip((r, g, b), WHITE))
    stride = (WIDTH * 3 + 3) & ~3
    image = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        image += line + bytes(stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(output_path, "wb") as f:
        f.write(header + info + image)


if __name__ == "__main__":
    main(*sys.argv[1:3])
