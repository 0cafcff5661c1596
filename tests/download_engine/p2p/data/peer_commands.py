#!/usr/bin/env python3
"""Writes peer_commands.hex: reference peer commands, one "name hex" per line.

An encoder of its own (struct, little-endian), independent of the engine's
byte codec, so the engine's builders and parsers are checked against bytes
that were not produced by them.
"""
import os
import struct

GCID = bytes(range(1, 21))
PEER_ID = b"0123456789AB003V"
ADDRESS = b"192.168.1.20"
CONN_ID = 0x80001234
FILE_SIZE = 0x123456789A
TCP_PORT = 1080
CAPABILITY = 339967


def command(version, ctype, body):
    return struct.pack("<ii", version, 1 + len(body)) + struct.pack("<B", ctype) + body


def string(data):
    return struct.pack("<i", len(data)) + data


def handshake(version, trailer=b"", public=0):
    b = struct.pack("<I", CONN_ID) + b"\x01" + string(GCID) + struct.pack("<q", FILE_SIZE)
    b += b"\x01" + string(PEER_ID) + string(ADDRESS) + struct.pack("<iI", TCP_PORT, CAPABILITY)
    if version >= 52:
        b += struct.pack("<qqB", 0, 0, public)
    if version >= 55:
        b += struct.pack("<iiii", 0, 0, 0, 0)
    if version >= 58:
        b += struct.pack("<i", 105)
    if version >= 59:
        b += struct.pack("<i", 4)
    if version >= 61:
        b += b"\x00" + string(trailer)
    return command(version, 100, b)


def handshake_resp(version, result=0, trailer=b"", public=0, full=True):
    """A refusal as a peer may send it (full=False) stops after the result byte."""
    b = struct.pack("<B", result)
    if full:
        b += string(PEER_ID) + struct.pack("<I", CAPABILITY)
        if version >= 52:
            b += struct.pack("<qqB", 0, 0, public)
        if version >= 55:
            b += struct.pack("<iiii", 0, 0, 0, 0)
        if version >= 58:
            b += struct.pack("<i", 105)
        if version >= 59:
            b += struct.pack("<i", 4)
        if version >= 60:
            b += b"\x00" + string(trailer)
    return command(version, 101, b)


def request(position, length):
    b = b"\x01" + struct.pack("<qqiB", position, length, 8192, 5) + struct.pack("<6i", *[0] * 6) + b"\x00"
    return command(62, 106, b)


def entry(start, length, start_bytes, length_bytes):
    return (bytes([start_bytes | (length_bytes << 4)]) + start.to_bytes(start_bytes, "little")
            + length.to_bytes(length_bytes, "little"))


def range_list(entries):
    return command(62, 103, b"\x00" + struct.pack("<i", len(entries)) + b"".join(entries))


def data(version, result, position, payload):
    b = struct.pack("<B", result)
    if version >= 54:
        b += struct.pack("<qi", position, len(payload))
    return command(version, 107, b + payload)


rows = []
for v in (50, 52, 55, 58, 59, 61, 62):
    rows.append((f"handshake_v{v}", handshake(v)))
rows.append(("handshake_v62_trailer", handshake(62, trailer=b"xyz", public=1)))
for v in (50, 52, 55, 58, 59, 60, 62):
    rows.append((f"handshake_resp_v{v}", handshake_resp(v)))
rows.append(("handshake_resp_v62_trailer", handshake_resp(62, trailer=b"tail!", public=1)))
rows.append(("handshake_resp_refused_106", handshake_resp(62, result=106, full=False)))
rows.append(("handshake_resp_already_open_105", handshake_resp(62, result=105)))
rows.append(("interested", command(62, 102, b"\x01" + struct.pack("<ii", 0, -1))))
rows.append(("range_list_empty", range_list([])))
for name, ctype in (("keepalive", 105), ("probe", 108), ("cancel", 109), ("query_resp", 116)):
    rows.append((name, command(62, ctype, b"")))
# The last unit of a 1,000,000-byte file in 8,192-byte units: unit 122 of 576 bytes.
rows.append(("request_last_unit", request(122 * 8192, 1000000 - 122 * 8192)))
rows.append(("request_unit_7", request(7 * 8192, 8192)))
rows.append(("range_list_entries", range_list([
    entry(5, 0x0302, 1, 2),                       # descriptor 0x21
    entry(0, 0, 0, 0),                            # descriptor 0x00
    entry(0x0102030405060708, 0x1122334455667788, 8, 8),  # descriptor 0x88
    entry(0x10000, 0x8000, 3, 2),                 # descriptor 0x23
])))
rows.append(("data_v62", data(62, 0, 3 * 8192, b"\xAA" * 8)))
rows.append(("data_v54", data(54, 0, 8192, b"\xBB" * 3)))
rows.append(("data_v53", data(53, 0, 0, b"\xCC" * 5)))
rows.append(("data_refused", data(62, 7, 0, b"")[:10]))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peer_commands.hex")
with open(out, "w") as f:
    for name, blob in rows:
        f.write(f"{name} {blob.hex()}\n")
