#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets into corpus/<target>/ from the tests'
fixtures and a few byte strings the tests use. Run from this directory:
    python3 make_seeds.py
Seeds added later by hand (crash inputs kept as regressions) stay untouched.
"""
import glob
import gzip
import importlib.util
import codecs
import os
import re
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "download_engine")
ROOT_TESTS = os.path.join(HERE, "..")
REPLIES = os.path.join(ROOT_TESTS, "support", "sample_replies")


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


def reply_files():
    """The sample service's replies that are text (no pictures), by name."""
    out = []
    for dirpath, _, names in os.walk(REPLIES):
        for n in sorted(names):
            path = os.path.join(dirpath, n)
            with open(path, "rb") as f:
                data = f.read()
            if n.endswith(".py") or len(data) > 65536 or data[:4] in (b"\x89PNG", b"\xff\xd8\xff\xe0", b"\xff\xd8\xff\xe1"):
                continue
            if b"\x00" in data[:512]:
                continue
            out.append((os.path.relpath(path, REPLIES).replace("/", "_").replace("@", "_"), data))
    return out


def run_writer(script, *args):
    """Runs a fixture writer into a fresh directory: {file name: bytes}."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["python3", script, d] + list(args), check=True)
        files = {}
        for dirpath, _, names in os.walk(d):
            for n in names:
                with open(os.path.join(dirpath, n), "rb") as f:
                    files[os.path.relpath(os.path.join(dirpath, n), d)] = f.read()
        return files


def logic_seeds():
    replies = reply_files()
    json_replies = [(n, d) for n, d in replies if d.lstrip()[:1] in (b"{", b"[", b"/")]
    xml_replies = [(n, d) for n, d in replies if d.lstrip()[:1] == b"<"]
    with open(os.path.join(ROOT_TESTS, "iVistelLogic", "fixtures", "channel_main_frame.json"), "rb") as f:
        json_replies.append(("channel_main_frame.json", f.read()))
    with open(os.path.join(HERE, "..", "..", "iVistelLogic", "Resource", "main_frame.xml"), "rb") as f:
        json_replies.append(("default_main_frame", f.read()))
    movie = os.path.join(ROOT_TESTS, "iVistelLogic", "MovieNotification", "fixtures")
    for n in sorted(os.listdir(movie)):
        with open(os.path.join(movie, n), "rb") as f:
            json_replies.append(("movie_" + n, f.read()))
    for target in ("fuzz_detail_reply", "fuzz_rcmmd_reply", "fuzz_channel_reply", "fuzz_search_reply",
                   "fuzz_app_reply", "fuzz_history_reply", "fuzz_movie_update_reply"):
        for n, d in json_replies:
            put(target, n, d)
    put("fuzz_movie_update_reply", "deep", b'{"record":[' + b"[" * 1001 + b"]" * 1001 + b"]}")
    put("fuzz_movie_update_reply", "huge_code", b'{"code":1e20,"record":[{"movieid":4294967296,"subid":7.5}]}')
    for target in ("fuzz_ads_reply", "fuzz_poster_reply", "fuzz_feedback_reply", "fuzz_share_reply"):
        for n, d in xml_replies:
            put(target, n, d)
    entry = (b"<file><name>n</name><cid>" + b"A" * 40 + b"</cid><size>12</size><url>http://10.0.0.5:1562/files/f"
             b"</url><pic>http://10.0.0.5:1562/pic/p.png</pic></file>")
    put("fuzz_share_reply", "filelist", b"\x02<?xml version=\"1.0\" encoding=\"utf-8\"?><filelist><total>3</total>"
        + entry + entry + b"</filelist>")
    tail = b";udp_port=1563;peer_capability=7;password="
    put("fuzz_share_reply", "description", b"Cookie: TE=x&PC;file_num=4;peer_id=P1;ip=10.0.0.5;tcp_port=1562" + tail
        + b"1")
    put("fuzz_share_reply", "description_long", b"&" + b"n" * 300 + b";file_num=1;peer_id=" + b"p" * 40
        + b";ip=1234567890123456789;tcp_port=1" + tail + b"1")
    for script in ("local_nodes.py", "local_old_nodes.py"):
        files = run_writer(os.path.join(ROOT_TESTS, "iVistelLogic", "Local", "fixtures", script))
        for n, d in files.items():
            if n.endswith(".bin"):
                put("fuzz_local_task_info", n, d)


def member_seeds():
    def txt(s):
        return u32(len(s)) + s
    put("fuzz_member_reply", "rights", b'{"rtn":"0","opalintype":"2","OpalinExpireDate":"2026-12-31"}')
    put("fuzz_member_reply", "rights_deep", b'{"rtn":"0","x":' + b"[" * 2000 + b"]" * 2000 + b"}")
    put("fuzz_member_reply", "vip", b"ret=0&uservas=3&level=5&grow=120&payid=1&daily=2&isvip=1&isyear=0&payname=x"
        b"&expire=2026-01-01&vas_type=3")
    put("fuzz_member_reply", "servers", b"\x00\x00" + u32(2) + txt(b"127.0.0.1") + b"\x50\x00"
        + txt(b"255.255.255.255") + b"\x51\x00")


def player_seeds():
    with open(os.path.join(ROOT_TESTS, "PlayerComponent", "ezv_player", "subtitle", "sub_format_fixtures.h"), encoding="utf-8") as f:
        header = f.read()
    rows = re.finditer(r'\{EZV_SUB_(\w+), "([^"]*)",\s*((?:"(?:[^"\\]|\\.)*"\s*)+),', header)
    for i, m in enumerate(rows):
        text = b"".join(codecs.escape_decode(part.encode("utf-8"))[0]
                        for part in re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(3)))
        put("fuzz_subtitle_text", "%02d_%s" % (i, m.group(1).lower()), b"\x19" + text)
    sub_dir = os.path.join(ROOT_TESTS, "PlayerComponent", "ezv_player", "subtitle", "fixtures")
    for n in sorted(os.listdir(sub_dir)):
        if n.endswith(".srt"):
            with open(os.path.join(sub_dir, n), "rb") as f:
                put("fuzz_subtitle_text", n, b"\x19" + f.read())
    sets = run_writer(os.path.join(ROOT_TESTS, "support", "vobsub_writer.py"))
    for n, idx in sets.items():
        base = n[:-4]
        if n.endswith(".idx") and base + ".sub" in sets and len(idx) < 65536:
            put("fuzz_vobsub", base, struct.pack("<H", len(idx)) + idx + sets[base + ".sub"][:262144])
    flv = run_writer(os.path.join(ROOT_TESTS, "PlayerComponent", "ezv_player", "decoder", "fixtures", "flv_script_tags.py"))
    for n, d in flv.items():
        if n != "many.amf":
            put("fuzz_flv_index", n, d)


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
    logic_seeds()
    member_seeds()
    player_seeds()
