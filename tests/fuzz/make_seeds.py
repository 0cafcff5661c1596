#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets into corpus/<target>/ from the tests'
fixtures and a few byte strings the tests use. Run from this directory:
    python3 make_seeds.py
Seeds added later by hand (crash inputs kept as regressions) stay untouched.
"""
import glob
import gzip
import importlib.util
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "download_engine")


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def u32(v):
    return struct.pack("<I", v)


def seeds():
    put("fuzz_http_reply_head", "ranged", b"HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n"
        b"Content-Range: bytes 0-9/100\r\nSet-Cookie: a=1\r\nLocation: /x\r\n"
        b"Content-Disposition: attachment; filename=\"f.bin\"\r\n\r\n0123456789")
    put("fuzz_http_reply_head", "chunked", b"garbage HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
        b"Connection: close\r\nContent-Type: text/html\r\n\r\n")
    put("fuzz_http_reply_head", "huge", b"HTTP/1.1 200 OK\r\nContent-Length: 450000000000000\r\n\r\n")
    put("fuzz_http_chunked", "two", b"\x05\x40" + b"5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n")
    put("fuzz_http_chunked", "long", b"\x1f\x08" + b"ffffffff\r\n" + b"x" * 40)
    for i, url in enumerate([b"http://user:pw@127.0.0.1:8080/a/b%20c/movie.mp4?x=1#f",
                             b"https://[::1]/../x.flv", b"ftp://h/d/", b"http://h/%e4%b8%ad.rmvb",
                             b"cid://0123456789ABCDEF0123456789ABCDEF01234567/1000/name.mp4"]):
        put("fuzz_url", "url%d" % i, url)
    put("fuzz_base64", "text", b"\x40" + b"aGVsbG8gd29ybGQ=")
    put("fuzz_base64", "short_room", b"\x02" + b"QUJDREVGR0g=")
    put("fuzz_gzip", "member", gzip.compress(b"hello hello hello " * 20, mtime=0))
    put("fuzz_gzip", "named", b"\x1f\x8b\x08\x1e\x00\x00\x00\x00\x00\x03\x04\x00abcdname\x00comment\x00\x12\x34")
    put("fuzz_xml_reader", "doc", b"<?xml version=\"1.0\"?><root a=\"1\"><item b='2'>text &amp; more</item>"
        b"<empty/><![CDATA[x]]></root>")
    put("fuzz_media_header", "flv", b"FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00\x12\x00\x00\x20\x00\x00\x00"
        b"\x00\x00\x00\x00\x02\x00\x0aonMetaData\x08\x00\x00\x00\x01\x00\x08duration\x00\x40\x24\x00\x00\x00\x00"
        b"\x00\x00\x00\x00\x09")
    put("fuzz_media_header", "asf", bytes.fromhex("3026b2758e66cf11a6d900aa0062ce6c") + struct.pack("<QI", 30, 0)
        + b"\x01\x02")
    put("fuzz_media_header", "rm", b".RMF\x00\x00\x00\x12\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02PROP"
        b"\x00\x00\x00\x32\x00\x00" + b"\x00" * 40)
    with open(os.path.join(TESTS, "p2p", "fixtures", "peer_commands.hex")) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                put("fuzz_peer_command", parts[0], bytes.fromhex(parts[1]))
    for path in glob.glob(os.path.join(TESTS, "kernel", "data", "fixtures", "block_map_*.bin")):
        with open(path, "rb") as f:
            put("fuzz_block_map", os.path.basename(path), f.read())
    # Maps naming a file outside their folder, or with a line break.
    with open(os.path.join(TESTS, "kernel", "data", "fixtures", "block_map_v7_plain.bin"), "rb") as f:
        plain = f.read()
    name = u32(12) + b"movie.mp4.rw"
    for seed, other in (("escaping_name", b"../escaped.mp4.rw"), ("crlf_name", b"movie.mp4.rw\r\n")):
        put("fuzz_block_map", seed, plain.replace(name, u32(len(other)) + other, 1))
    # Reliable-UDP datagrams: version 59, type, then sender, receiver and key hash.
    def dgram(kind, body):
        return u32(59) + bytes([kind]) + body
    ids = b"\x01\x00\x02\x00" + u32(0x1234)
    put("fuzz_rudp_packet", "syn", dgram(6, u32(0) + ids + u32(100) + u32(0) + u32(65536) + u32(0)))
    put("fuzz_rudp_packet", "fin", dgram(7, ids))
    put("fuzz_rudp_packet", "keepalive", dgram(8, ids))
    put("fuzz_rudp_packet", "ack", dgram(17, ids + u32(65536) + u32(1) + u32(101) + u32(5) + u32(2) + u32(9)
                                         + b"\xff\x01"))
    put("fuzz_rudp_packet", "data", dgram(18, ids + u32(101) + u32(1) + u32(65536) + u32(4) + u32(0) + b"abcd"))
    # Hub replies in clear (a length that is not 12 plus a multiple of 16):
    # the first byte chooses shub, phub, partner hub or tracker.
    phub = (u32(65) + u32(5) + u32(0) + b"\x3c" + u32(0) + b"\x00" + b"\x3c\x00" + u32(0) + b"\x00\x00"
            + u32(20) + b"\x22" * 20 + u32(0) + u32(0) + b"\x00\x00\x00")
    put("fuzz_hub_reply", "phub_reply_to_shub", b"\x00" + phub)
    put("fuzz_hub_reply", "phub_reply", b"\x01" + phub)
    tracker = u32(65) + u32(9) + u32(0) + b"\xec\x00" + u32(1) + u32(16) + b"AAAAAAAAAAAA003V" + u32(0x0100007f) \
        + b"\x38\x04\x39\x04\x01\x00" + u32(0) + u32(0) + u32(7) + b"\x00\x00"
    put("fuzz_hub_reply", "tracker_reply", b"\x03" + tracker)
    # A peer count near 2^31 whose entries are not there.
    put("fuzz_hub_reply", "tracker_huge_count", b"\x03" + u32(65) + u32(9) + u32(0) + b"\xec\x00" + u32(0x7FFFFFF0)
        + b"\x00" * 8)
    shub = u32(54) + u32(5) + u32(0) + u32(0) + b"\x00\x00" + b"\xd2\x07" + b"\x00" + u32(0)
    put("fuzz_hub_reply", "shub_not_found", b"\x00" + shub)
    # Torrents from the torrent reader's bencoder, read in UTF-8 mode (the
    # first byte), and links of every kind.
    spec = importlib.util.spec_from_file_location(
        "make_torrents", os.path.join(TESTS, "manager", "links", "fixtures", "make_torrents.py"))
    torrents = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(torrents)
    for name, value in list(torrents.torrents()) + list(torrents.bad_torrents()):
        if name != "many.torrent":
            put("fuzz_bencode", name, b"\x02" + torrents.bencode(value))
    put("fuzz_bencode", "raw_mode", b"\x04d8:encoding3:GBK4:infod5:filesld6:lengthi1e4:pathl1:a1:beee"
        b"4:name1:N10:name.utf-81:M12:piece lengthi1e6:pieces0:ee")
    hex_hash = b"0123456789ABCDEF0123456789ABCDEF01234567"
    for i, link in enumerate([b"\x01" + hex_hash + b"&dn=My%20Movie.mkv&tr=http://127.0.0.1/",
                              b"\x01AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH",
                              b"\x02Some%20Film.avi|734003200|0123456789ABCDEF0123456789ABCDEF|/",
                              b"\x00ed2k://%7Cfile%7C%B5%E7%D3%B0.avi%7C1%7C/",
                              b"\x03QUFodHRwOi8vMTI3LjAuMC4xL2Rpci9tb3ZpZS5tcDRaWg==/",
                              b"\x04part/" + hex_hash + b"/" + hex_hash + b"/1F400/x/clip.mp4"]):
        put("fuzz_link", "link%d" % i, link)


def fix_lengths():
    # Hub seeds carry their body length at offset 8 (after the kind byte).
    d = os.path.join(HERE, "corpus", "fuzz_hub_reply")
    for name in os.listdir(d):
        path = os.path.join(d, name)
        with open(path, "rb") as f:
            b = bytearray(f.read())
        if len(b) >= 13:
            b[9:13] = u32(len(b) - 13)
            with open(path, "wb") as f:
                f.write(b)


if __name__ == "__main__":
    seeds()
    fix_lengths()
