#!/usr/bin/env python3
"""Writes the binary sample replies (pictures) beside this script."""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))
with open(os.path.join(here, "pic.png"), "wb") as f:
    f.write(png)
with open(os.path.join(here, "broken.png"), "wb") as f:
    f.write(png[:-12])
with open(os.path.join(here, "pic.jpg"), "wb") as f:
    f.write(b"\xff\xd8\xff\xe0" + b"\x00" * 16 + b"\xff\xd9")
