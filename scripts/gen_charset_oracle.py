#!/usr/bin/env python3
"""Writes tests/download_engine/platform/fixtures/charset_oracle.bin.gz, the
reference the charset tests check every double-byte code against.

For cp936 and then cp950: one little-endian uint16 for every two-byte code
lead 0x81-0xFE x trail 0x40-0xFE (lead-major). 0 means the two bytes do not
decode to one character; otherwise the entry is the code point Python's codec
gives minus the previous character's code point of the same grid (modulo
65,536; the first one counts from 0). Knows nothing about the engine's table
layout on purpose.
"""
import gzip
import os
import struct


def grid(codec):
    values = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                text = ""
            values.append(ord(text) if len(text) == 1 else 0)
    deltas = []
    previous = 0
    for value in values:
        if value == 0:
            deltas.append(0)
            continue
        assert value != previous, "a zero delta would read as no character"
        deltas.append((value - previous) & 0xFFFF)
        previous = value
    values = deltas
    return struct.pack("<%dH" % len(values), *values)


root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
path = os.path.join(root, "tests", "download_engine", "platform", "fixtures", "charset_oracle.bin.gz")
with open(path, "wb") as f:
    f.write(gzip.compress(grid("cp936") + grid("cp950"), compresslevel=9, mtime=0))
print("wrote", path)
