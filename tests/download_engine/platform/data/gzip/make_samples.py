#!/usr/bin/env python3
"""Writes the gzip samples beside this script with Python's own zlib and gzip."""
import gzip
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def member_with_every_header_field(data):
    flags = 0x02 | 0x04 | 0x08 | 0x10  # header CRC, extra, name, comment
    header = b"\x1f\x8b\x08" + bytes([flags]) + struct.pack("<I", 0) + b"\x00\x03"
    extra = b"ab\x03\x00xyz"
    header += struct.pack("<H", len(extra)) + extra
    header += b"sample.txt\x00" + b"a comment\x00"
    header += struct.pack("<H", zlib.crc32(header) & 0xFFFF)
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = compressor.compress(data) + compressor.flush()
    return header + body + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


with open(os.path.join(here, "every_header_field.gz"), "wb") as f:
    f.write(member_with_every_header_field(b"hello gzip\n" * 100))
with open(os.path.join(here, "two_members.gz"), "wb") as f:
    f.write(gzip.compress(b"first part\n", mtime=0) + gzip.compress(b"second part\n", mtime=0))
