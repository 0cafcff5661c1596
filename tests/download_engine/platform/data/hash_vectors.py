#!/usr/bin/env python3
"""Reference values for zs_hash_test: the ELF hash (signed bytes from 0, masked
to 31 bits; unsigned bytes from 0xFFFFFFFF) and CRC-16/X-25."""


def elf(data, h, signed):
    for b in data:
        c = b - 256 if (signed and b >= 128) else b
        h = ((h << 4) + c) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
            h &= ~g & 0xFFFFFFFF
    return h


def crc16_x25(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc ^ 0xFFFF


for d in [b"\x80", b"123456789", b"range.data_unit_size", bytes(range(256)) * 3]:
    high = elf(d, 0xFFFFFFFF, False)
    low = crc16_x25(d) << 16 | (len(d) & 0xFFFF)
    print(hex(elf(d, 0, True) & 0x7FFFFFFF), hex(high << 32 | low))
