#!/usr/bin/env python3
"""Writes the block map fixtures of dk_block_map_test.

An independent writer of the ".rw.cfg" layout: every field is packed with
struct, little-endian, in file order. Run from this directory:
    python3 make_block_map_fixtures.py
"""
import struct

U32 = "<I"
U64 = "<Q"
CID = bytes(range(1, 21))
NAME = b"movie.mp4.rw"
ORIGIN = b"http://127.0.0.1:8080/movie.mp4"
REF = b"http://127.0.0.1:8080/"
FILE_SIZE = 1_000_000          # 4 blocks of 256 KiB, 123 units of 8 KiB
BLOCK_SIZE = 262_144


def u32(v):
    return struct.pack(U32, v)


def text(b):
    return u32(len(b)) + b


def head(version, unit_size=None, extra=None, file_size=FILE_SIZE, name=NAME):
    out = u32(version)
    if version == 7:
        extra = extra or b""
        out += u32(len(extra)) + extra
    if version >= 5:
        out += u32(unit_size)
    out += struct.pack(U64, file_size)
    out += struct.pack("<B", 1)
    out += text(name) + text(ORIGIN) + text(REF)
    return out


def hashes(hash_len=20, cid=CID):
    out = u32(BLOCK_SIZE) + u32(hash_len)
    if cid is None:
        return out + u32(0)
    return out + u32(1) + cid


def ranges(pairs):
    return u32(len(pairs)) + b"".join(u32(a) + u32(b) for a, b in pairs)


def bitmap(bits):
    return u32(1) + u32(len(bits)) + bits


def slot_table(count, used, entries):
    out = u32(count) + u32(used) + u32(0xFFFFFFFF) + u32(0xFFFFFFFF)
    full = entries + [(0, 0)] * (count - len(entries))
    return out + b"".join(u32(b) + u32(u) for b, u in full)


FIXTURES = {
    # Units of 64 KiB: [0,+5) is bytes 0..327680; [10,+6) reaches past the end
    # and is cut; [20,+1) starts past the end and is dropped. Version 3 has no
    # bitmap, so every block wholly written counts as verified (0 and 3).
    "block_map_v3.bin": head(3) + hashes(cid=None) + ranges([(0, 5), (10, 6), (20, 1)]),
    # Blocks 0 and 1 are wholly written but only block 0's bit is stored.
    "block_map_v4.bin": head(4) + hashes() + ranges([(0, 8)]) + bitmap(b"\x01"),
    # Units of 12,288 bytes convert inward: [1,+3) is bytes 12288..49152,
    # which holds the 8 KiB units 2 to 5 ([2,+4)).
    "block_map_v5.bin": head(5, 12288) + hashes() + ranges([(1, 3)]) + bitmap(b"\x00"),
    # Written ranges [0,+32) (block 0) and [96,+27) (the short last block 3),
    # both verified.
    "block_map_v7_plain.bin": head(7, 8192, extra=b"task-extra")
    + hashes() + ranges([(0, 32), (96, 27)]) + bitmap(b"\x09") + u32(0),
    # Block-slot storage: block 3 went to slot 0 and block 0 to slot 1.
    "block_map_v7_slots.bin": head(7, 8192, extra=b"task-extra")
    + hashes() + ranges([(0, 32), (96, 27)]) + bitmap(b"\x09") + u32(1)
    + slot_table(4, 2, [(3, 1), (0, 1)]),
    # Rejected: version 2 and version 8 (otherwise well-formed as version 7),
    # and a hash length of 21.
    "block_map_v2.bin": u32(2) + head(7, 8192)[4:] + hashes() + ranges([]) + u32(0) + u32(0),
    "block_map_v8.bin": u32(8) + head(7, 8192)[4:] + hashes() + ranges([]) + u32(0) + u32(0),
    "block_map_bad_hash_len.bin": head(7, 8192) + hashes(hash_len=21) + ranges([]) + u32(0) + u32(0),
}

STALE_TAIL = b"\xde\xad\xbe\xef" * 4

if __name__ == "__main__":
    for name, data in FIXTURES.items():
        with open(name, "wb") as f:
            f.write(data)
    # The same plain map with stale bytes of an older, longer map behind it.
    with open("block_map_v7_stale_tail.bin", "wb") as f:
        f.write(FIXTURES["block_map_v7_plain.bin"] + STALE_TAIL)
