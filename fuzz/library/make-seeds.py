#!/usr/bin/env python3
"""Writes the logo library fuzzer's seed corpus: rate texts, and link files that name the
scratch folder's bitmaps. Usage: make-seeds.py OUTPUT_FOLDER"""

import os
import struct
import sys


def record(name, path, t=0, bits=8, w=640, h=480, size=71577):
    r = bytearray(356)
    r[0:len(name)] = name
    r[32:32 + len(path)] = path
    struct.pack_into('<QQiiiii', r, 320, t, t, bits, w, h, size, 0)
    return bytes(r)


def files(*entries, purge=False):
    """A store input: the file count (bit 7: purge first), then for each file its name
    length, content length and name (letters and digits only) and content."""
    out = bytearray([1, len(entries) | (0x80 if purge else 0)])
    for name, content in entries:
        out += bytes([len(name), len(content) & 0xFF, len(content) >> 8]) + name + content
    return bytes(out)


def seeds():
    yield "rate", b"\0Rate: 23.45 %"
    yield "rate-point", b"\x02=.5"
    yield "rate-points", b"\x0412.3.4"
    dups = ((b"a", record(b"a", b"./BmpDir/a.bmp")), (b"b", record(b"a", b"./BmpDir/a.bmp")),
            (b"c", record(b"b", b"./BmpDir/../b.bmp")))
    yield "store-dups", files(*dups)
    yield "store-dups-purge", files(*dups, purge=True)
    yield "store-short", files((b"01064140709", b""),
                               (b"x" * 40, record(b"n" * 31, b"/" + b"p" * 255)[:100]))
    # Two names alike in their first 31 bytes: each entry keeps its own.
    long = b"logo0123456789012345678901234"
    yield "store-long-names", files((long, record(b"a", b"./BmpDir/a.bmp")),
                                    (long + b"old", record(b"a", b"./BmpDir/a.bmp")), purge=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(sys.argv[1], name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
