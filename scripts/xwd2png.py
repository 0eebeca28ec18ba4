#!/usr/bin/env python3
"""Converts the X virtual frame buffer's screen file (XWD, 24/32-bit TrueColor ZPixmap, as
Xvfb -fbdir writes it) to PNG, optionally cropped: xwd2png.py SCREEN OUT.png [x y w h]."""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size = header[0]
    width, height = header[4], header[5]
    byte_order = header[7]
    bits_per_pixel = header[11]
    bytes_per_line = header[12]
    ncolors = header[19]
    pixels = header_size + ncolors * 12
    if bits_per_pixel not in (24, 32):
        raise SystemExit("unsupported depth %d" % bits_per_pixel)
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        line = data[pixels + y * bytes_per_line: pixels + y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        for x in range(width):
            p = line[x * step: x * step + step]
            if byte_order == 0:  # LSBFirst: B G R (X)
                b, g, r = p[0], p[1], p[2]
            else:
                r, g, b = p[-3], p[-2], p[-1]
            row[x * 3: x * 3 + 3] = bytes((r, g, b))
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        c = struct.pack(">I", len(body)) + kind + body
        return c + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    width, height, rows = read_xwd(sys.argv[1])
    if len(sys.argv) >= 7:
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        rows = [r[x * 3:(x + w) * 3] for r in rows[y:y + h]]
        width, height = w, h
    write_png(sys.argv[2], width, height, rows)


if __name__ == "__main__":
    main()
