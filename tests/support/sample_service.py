#!/usr/bin/env python3
"""The sample service: a loopback HTTP server for the tests of the modules.

It serves the committed replies under --replies by request path: the file
"<path>@<name>=<value>" when the query holds that parameter (the first
parameter with such a file wins), else the file "<path>". In replies of text
kinds (.json, .xml, .js, .txt, .html) "$SERVICE_BASE" stands for the service's own
base, "http://" and the request's Host, so a reply can name the service's
other replies. Catalogue paths drop the client's OS segments, and a path
ending in "/" is served by that folder's "index.json". It obeys per-path
knobs from <state>/rules.json, read afresh on every request:

    {"/path": {"status": 500, "delay": 1.5, "date": "Sun, 06 Nov 1994 08:49:37 GMT",
               "no_date": true, "etag": "v1", "body_file": "/abs/file",
               "content_type": "text/xml", "hold": true, "location": "$SERVICE_BASE/next"}}

- status: the reply's status (the reply body is still sent).
- delay: seconds to wait before replying.
- date / no_date: the Date header sent, or none at all.
- etag: sent as ETag; a request whose If-None-Match equals it gets 304.
- body_file: the body is that file in place of the committed reply.
- hold: the reply waits (after the request is logged) until the path's rule
  no longer holds it.
- location: sent as the Location header ("$SERVICE_BASE" standing for the
  service's base), with the rule's status, for a redirect.

Replies named in the committed "paced.json" of --replies go out at that many
bytes a second, as a slow line would bring them, keyed as the replies' files
are ("<path>@<name>=<value>" when the query holds that parameter, else
"<path>"): {"vistel_demo/detail_clip.mp4@p=1": 25000}.

A POST whose body is a member command (the member wire: an 18-byte header
starting with the little-endian 100, then the command's number) is answered
as the member service answers it, for the account in member/account.json:
a login with that account whatever the password, the user's information,
the server list naming this service, a ping without kick, and success for
every other command.

Every request is appended to <state>/requests.log before the reply, one line:
method TAB path-with-query TAB hex(body) TAB hex("Name: value\\r\\n"...).
The port is printed as "PORT <n>" on stdout once the server listens.
"""
import argparse
import http.server
import json
import os
import re
import struct
import sys
import threading
import time
import urllib.parse

LOG_LOCK = threading.Lock()
TEXT_KINDS = (".json", ".xml", ".js", ".txt", ".html")
# Text replies whose path has no extension.
TEXT_PATHS = ("adlistrequest", "api.php", "query")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def rules(self):
        try:
            with open(os.path.join(self.server.state, "rules.json"), "rb") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def record(self, body):
        headers = "".join("%s: %s\r\n" % (k, v) for k, v in self.headers.items())
        line = "%s\t%s\t%s\t%s\n" % (self.command, self.path, body.hex(), headers.encode("utf-8").hex())
        with LOG_LOCK:
            with open(os.path.join(self.server.state, "requests.log"), "a") as f:
                f.write(line)

    def source(self, path, query):
        path = catalogue_path(path)
        base = os.path.join(self.server.replies, path.lstrip("/"))
        for name, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
            variant = "%s@%s=%s" % (base, name, value)
            if "/" not in name + value and os.path.isfile(variant):
                return variant
        return base

    def pace(self, path, query):
        """The bytes a second the reply of path and query goes out at, or 0."""
        try:
            with open(os.path.join(self.server.replies, "paced.json"), "rb") as f:
                paced = json.load(f)
        except (OSError, ValueError):
            return 0
        base = catalogue_path(path).lstrip("/")
        for name, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
            rate = paced.get("%s@%s=%s" % (base, name, value))
            if rate:
                return int(rate)
        return int(paced.get(base, 0))

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.record(body)
        if self.command == "POST" and is_member_command(body):
            return self.send_reply(200, member_answer(self.server.replies, body, self.headers.get("Host", "")))
        path, _, query = self.path.partition("?")
        rule = self.rules().get(path, {})
        while rule.get("hold"):
            time.sleep(0.005)
            rule = self.rules().get(path, {})
        if rule.get("delay"):
            time.sleep(float(rule["delay"]))
        status = int(rule.get("status", 200))
        reply = None
        source = rule.get("body_file") or self.source(path, query)
        if os.path.isfile(source):
            with open(source, "rb") as f:
                reply = f.read()
            if os.path.splitext(source.split("@", 1)[0])[1] in TEXT_KINDS:
                reply = reply.replace(b"$SERVICE_BASE", b"http://" + self.headers.get("Host", "").encode())
            elif os.path.basename(source.split("@", 1)[0]) in TEXT_PATHS:
                reply = reply.replace(b"$SERVICE_BASE", b"http://" + self.headers.get("Host", "").encode())
        if reply is None:
            status = int(rule.get("status", 404))
            reply = b"not found"
        etag = rule.get("etag")
        if etag and self.headers.get("If-None-Match") == '"%s"' % etag:
            status, reply = 304, b""
        self.send_reply(status, reply, rule, self.pace(path, query))

    def send_reply(self, status, reply, rule=None, pace=0):
        rule = rule or {}
        etag = rule.get("etag")
        self.send_response_only(status)
        if not rule.get("no_date"):
            self.send_header("Date", rule.get("date") or self.date_time_string())
        if etag:
            self.send_header("ETag", '"%s"' % etag)
        if rule.get("location"):
            base = "http://" + self.headers.get("Host", "")
            self.send_header("Location", rule["location"].replace("$SERVICE_BASE", base))
        self.send_header("Content-Type", rule.get("content_type", "application/octet-stream"))
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if pace <= 0:
            self.wfile.write(reply)
            return
        # A tenth of a second's bytes at a time.
        piece = max(pace // 10, 1)
        for at in range(0, len(reply), piece):
            self.wfile.write(reply[at:at + piece])
            self.wfile.flush()
            time.sleep(len(reply[at:at + piece]) / pace)

    do_GET = do_POST = do_HEAD = answer


# The member wire: little-endian fields, texts as a 32-bit length and the bytes.
MEMBER_MAGIC = struct.pack("<I", 100)
MEMBER_HEADER = 18
MEMBER_LOGIN, MEMBER_USER_INFO, MEMBER_PING, MEMBER_QUERY_SERVERS = 1, 3, 17, 23


def is_member_command(body):
    return len(body) >= MEMBER_HEADER + 2 and body.startswith(MEMBER_MAGIC)


def member_text(text):
    data = text.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def member_answer(replies, body, host):
    """The reply to one member command, for the account of the fixture."""
    with open(os.path.join(replies, "member", "account.json"), "rb") as f:
        account = json.load(f)
    base = "http://" + host
    command = struct.unpack_from("<H", body, MEMBER_HEADER)[0]
    if command == MEMBER_LOGIN:
        reply = (b"\0" + struct.pack("<Q", account["user_id"]) + member_text(account["user_name"]) +
                 struct.pack("<QB", account["account"], 1) + member_text(account["session"]) +
                 member_text("JUMP") + member_text(account["picture"].replace("$SERVICE_BASE", base)))
    elif command == MEMBER_USER_INFO:
        reply = (b"\0" + member_text(account["nickname"]) + struct.pack("<IBIB", account["growth"], account["level"], 0, 0) +
                 member_text("") * 3 + struct.pack("<BBII", 0, 0, 0, 0) + member_text(""))
    elif command == MEMBER_QUERY_SERVERS:
        address, _, port = host.partition(":")
        reply = struct.pack("<I", 1) + member_text(address) + struct.pack("<H", int(port or 80))
    elif command == MEMBER_PING:
        reply = b"\0" + struct.pack("<Q", account["user_id"]) + b"\0" + member_text("x") + b"\0"
    else:
        reply = b"\0"
    reply = struct.pack("<H", command) + reply
    return struct.pack("<IIIIH", 100, 1, len(reply) + 6, 0, 0) + reply


# Catalogue paths: the client's OS segments ("os,iphone/osver,<v>/productver,<v>/")
# choose no reply, and a path ending in "/" is served by its folder's "index.json".
OS_SEGMENTS = re.compile(r"os,[^/]*/osver,[^/]*/productver,[^/]*/")


def catalogue_path(path):
    path = OS_SEGMENTS.sub("", path)
    return path + "index.json" if path.endswith("/") else path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--replies", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.replies = args.replies
    server.state = args.state
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
