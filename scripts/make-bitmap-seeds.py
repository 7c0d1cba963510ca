#!/usr/bin/env python3
"""Writes the bitmap fuzzer's seed corpus: small BMP files of every depth, compression and
header kind the renderer reads, plus a few broken ones (truncated, absurd bfSize, too many
colours). Usage: make-bitmap-seeds.py OUTPUT_FOLDER"""

import os
import struct
import sys


def palette(count, entry=4):
    out = b""
    for i in range(count):
        b, g, r = (i * 37) & 255, (i * 91) & 255, (i * 13) & 255
        out += bytes([b, g, r] + ([0] if entry == 4 else []))
    return out


def info_header(width, height, bits, compression=0, clr_used=0, size=40, image_size=0):
    head = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression,
                       image_size, 2835, 2835, clr_used, 0)
    return head + bytes(size - 40)


def rows(width, height, bits):
    stride = (width * bits + 31) // 32 * 4
    return bytes((x * 7 + y * 3) & 255 for y in range(height) for x in range(stride))


def bmp(dib, declared=None, offbits=None):
    total = 14 + len(dib)
    header_len = struct.unpack_from("<I", dib)[0]
    return b"BM" + struct.pack("<IHHI", total if declared is None else declared, 0, 0,
                               14 + header_len if offbits is None else offbits) + dib


def masks(r, g, b):
    return struct.pack("<III", r, g, b)


def rle8(width, height):
    out = b""
    for y in range(height):
        out += bytes([3, y & 255])                      # encoded run
        out += bytes([0, 4, 1, 2, 3, 4])                # absolute run of 4
        if y == 2:
            out += bytes([0, 2, 1, 1])                  # delta
        out += bytes([0, 0])                            # end of line
    return out + bytes([0, 1])                          # end of bitmap


def rle4(width, height):
    out = b""
    for y in range(height):
        out += bytes([5, 0x1F])
        out += bytes([0, 3, 0x23, 0x40])                # absolute run of 3, padded
        out += bytes([0, 0])
    return out + bytes([0, 1])


def seeds():
    w, h = 13, 7
    yield "rgb1", bmp(info_header(w, h, 1) + palette(2) + rows(w, h, 1))
    yield "rgb4", bmp(info_header(w, h, 4) + palette(16) + rows(w, h, 4))
    yield "rgb8", bmp(info_header(w, h, 8) + palette(256) + rows(w, h, 8))
    yield "rgb8-used20", bmp(info_header(w, h, 8, clr_used=20) + palette(20) + rows(w, h, 8))
    yield "rgb16", bmp(info_header(w, h, 16) + rows(w, h, 16))
    yield "rgb24", bmp(info_header(w, h, 24) + rows(w, h, 24))
    yield "rgb32", bmp(info_header(w, h, 32) + rows(w, h, 32))
    yield "rgb24-topdown", bmp(info_header(w, -h, 24) + rows(w, h, 24))
    yield "bitfields16-565", bmp(info_header(w, h, 16, 3) + masks(0xF800, 0x07E0, 0x001F) + rows(w, h, 16))
    v4 = bytearray(info_header(w, h, 16, 3, size=108))
    v4[40:52] = masks(0x7C00, 0x03E0, 0x001F)
    yield "bitfields16-v4", bmp(bytes(v4) + rows(w, h, 16))
    v5 = bytearray(info_header(w, h, 32, 3, size=124))
    v5[40:52] = masks(0x00FF0000, 0x0000FF00, 0x000000FF)
    yield "bitfields32-v5", bmp(bytes(v5) + rows(w, h, 32))
    yield "rle8", bmp(info_header(w, h, 8, 1) + palette(256) + rle8(w, h))
    yield "rle4", bmp(info_header(w, h, 4, 2) + palette(16) + rle4(w, h))
    core = lambda bits: struct.pack("<IHHHH", 12, w, h, 1, bits)
    yield "core1", bmp(core(1) + palette(2, 3) + rows(w, h, 1))
    yield "core8", bmp(core(8) + palette(256, 3) + rows(w, h, 8))
    yield "core24", bmp(core(24) + rows(w, h, 24))
    full = bmp(info_header(w, h, 8) + palette(256) + rows(w, h, 8))
    yield "truncated", full[: len(full) - 40]
    yield "bfsize-huge", bmp(info_header(w, h, 8) + palette(256) + rows(w, h, 8), 0xFFFFFFF0)
    yield "bfsize-small", bmp(info_header(w, h, 8) + palette(256) + rows(w, h, 8), 20)
    yield "clrused-huge", bmp(info_header(w, h, 8, clr_used=0x7FFFFFFF) + palette(4) + rows(w, h, 8))
    yield "logo-header-only", bmp(info_header(640, 480, 8) + palette(256))
    yield "short", b"BM" + bytes(18)
    # Pixels where bfOffBits says: after masks and a 256-colour table, or after a gap.
    yield "bitfields16-565-pal", bmp(info_header(w, h, 16, 3, clr_used=256) + masks(0xF800, 0x07E0, 0x001F)
                                     + palette(256) + rows(w, h, 16), offbits=14 + 40 + 12 + 1024)
    yield "rgb8-gap", bmp(info_header(w, h, 8) + palette(256) + bytes(24) + rows(w, h, 8),
                          offbits=14 + 40 + 1024 + 24)
    logo = info_header(640, 480, 8) + palette(256)
    yield "logo-rle8", bmp(info_header(640, 480, 8, 1) + palette(256) + rle8(640, 480), offbits=14 + 40 + 1024)
    yield "logo-cut", bmp(logo + rows(640, 2, 8), offbits=14 + 40 + 1024)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name + ".bmp"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
