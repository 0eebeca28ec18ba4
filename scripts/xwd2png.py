#!/usr/bin/env python3
"""Converts the X virtual frame buffer's screen file (XWD, 24/32-bit TrueColor ZPixmap, as
Xvfb -fbdir writes it) to PNG, optionally cropped: xwd2png.py SCREEN OUT.png [x y w h]."""
import struct
import sys
import zlib


def read_xwd(path, box=None):
    """The screen, or the part of it inside box = (x, y, w, h), as (width, height, RGB rows);
    only the rows inside the box are read."""
    with open(path, "rb") as f:
        header = struct.unpack(">25I", f.read(100))
        screen_w, screen_h = header[4], header[5]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        pixels = header[0] + header[19] * 12
        if bits_per_pixel not in (24, 32):
            raise SystemExit("unsupported depth %d" % bits_per_pixel)
        step = bits_per_pixel // 8
        x0, y0, x1, y1 = 0, 0, screen_w, screen_h
        if box is not None:
            x, y, w, h = box
            x0, y0 = max(x, 0), max(y, 0)
            x1, y1 = min(x + w, screen_w), min(y + h, screen_h)
        rows = []
        for y in range(y0, y1):
            f.seek(pixels + y * bytes_per_line + x0 * step)
            line = f.read((x1 - x0) * step)
            row = bytearray((x1 - x0) * 3)
            for x in range(x1 - x0):
                p = line[x * step: x * step + step]
                # LSBFirst: B G R (X); MSBFirst: (X) R G B
                row[x * 3: x * 3 + 3] = (p[2], p[1], p[0]) if byte_order == 0 else p[-3:]
            rows.append(bytes(row))
    return x1 - x0, y1 - y0, rows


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
    box = tuple(int(v) for v in sys.argv[3:7]) if len(sys.argv) >= 7 else None
    width, height, rows = read_xwd(sys.argv[1], box)
    write_png(sys.argv[2], width, height, rows)


if __name__ == "__main__":
    main()
