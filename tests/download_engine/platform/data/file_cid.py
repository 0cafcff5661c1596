#!/usr/bin/env python3
"""Reference content id of a file: SHA-1 of the whole file below 61,440 bytes,
else of three 20,480-byte samples at 0, size // 3 and size - 20,480."""
import hashlib
import os
import sys

path = sys.argv[1]
size = os.path.getsize(path)
with open(path, "rb") as f:
    if size < 61440:
        data = f.read()
    else:
        data = b""
        for offset in (0, size // 3, size - 20480):
            f.seek(offset)
            data += f.read(20480)
print(hashlib.sha1(data).hexdigest().upper())
