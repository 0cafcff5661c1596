#!/usr/bin/env python3
# Writes dataside_ids.txt: for sample files of the content below, the content
# id (SHA-1 over the whole file up to 61,440 bytes, else over 20,480 bytes at
# 0, size // 3 and size - 20,480) and the gcid (SHA-1 over the SHA-1 digests
# of the hash blocks). Each line: size block_size cid gcid.
import hashlib, os

def content(size, seed):
    # byte i = low byte of (i * 2654435761 + seed) >> 13, computed in 64 bits
    return bytes((((i * 2654435761 + seed) & 0xFFFFFFFFFFFFFFFF) >> 13) & 0xFF for i in range(size))

def block_size(size):
    b = 262144
    while b < 2097152 and b * 512 < size:
        b *= 2
    return b

def cid(data):
    if len(data) <= 61440:
        return hashlib.sha1(data).hexdigest().upper()
    n = len(data)
    h = hashlib.sha1()
    for off in (0, n // 3, n - 20480):
        h.update(data[off:off + 20480])
    return h.hexdigest().upper()

def gcid(data, bs):
    h = hashlib.sha1()
    for off in range(0, len(data), bs):
        h.update(hashlib.sha1(data[off:off + bs]).digest())
    return h.hexdigest().upper()

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "dataside_ids.txt"), "w") as out:
    for size in (9000, 61440, 61441, 262144, 300001, 3 * 1048576 + 77):
        data = content(size, 7)
        bs = block_size(size)
        out.write("%d %d %s %s\n" % (size, bs, cid(data), gcid(data, bs)))
