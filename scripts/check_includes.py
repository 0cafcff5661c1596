#!/usr/bin/env python3
"""Checks the include graph of download_engine/, or with --stack that of the
whole source tree.

A module is the set of files sharing a stem (dk_task.h and dk_task.cpp).
Reports every pair of modules that include each other and every include
that looks up a layer (platform < kernel < p2p < manager). Exits 1 on a finding.

--stack ROOT: the source folders form one stack, each folder above those
before it in STACK (host < download engine < player engine < Wi-Fi web
server < framework kit < logic layer < player control < screens); a file
may include its own folder's files and those of folders below, never one
above. An include is looked up beside the including file, then under the
include roots of the build; one that names no file of the tree (a system
header) is not checked. STACK_LEFT lists includes still to be turned round;
they are reported as such, and one that no longer occurs fails the check.

The pairs in PAIRS_LEFT are still to be broken; they are reported as such
and do not fail the check, but one that no longer occurs does, so that the
list only shrinks.
"""
import os
import re
import sys

LAYERS = {"platform": 0, "kernel": 1, "p2p": 2, "manager": 3}
# (layer, stem) pairs, sorted, that still include each other.
PAIRS_LEFT = {
    # The limiter releases queued operations through the proxy's do_ calls;
    # the proxy should hand them down when it starts the limiter.
    (("kernel", "dk_socket_proxy"), ("kernel", "dk_speed_limiter")),
    # The hub client and the query builders share the request record and codes.
    (("p2p", "dk_cdn_query"), ("p2p", "dk_hub_client")),
    (("p2p", "dk_hub_client"), ("p2p", "dk_hub_cmd")),
    (("p2p", "dk_hub_client"), ("p2p", "dk_hub_query")),
    # The device operations and the socket calls call each other.
    (("platform", "zs_device_op"), ("platform", "zs_socket")),
    # Number formatting and the formatter call each other.
    (("platform", "zs_format"), ("platform", "zs_number")),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:platform|kernel|p2p|manager)/[^"]+)"')


def module_of(path):
    """(layer, stem) of a path relative to download_engine/."""
    layer = path.split("/", 1)[0]
    stem = os.path.splitext(os.path.basename(path))[0]
    return layer, stem


# Folders of the stack, lowest first; a folder not named here is not checked.
STACK = [
    ("host/", 0),
    ("download_engine/", 1),
    ("player_engine/", 2),
    ("PlayerComponent/ezv_player/", 2),
    ("http_service/", 3),
    ("QN/", 4),
    ("iVistelLogic/", 5),
    ("PlayerControl/", 6),
    ("PlayerComponent/PlayerControl/", 6),
    ("Screens/", 7),
    ("iVistelUI/", 7),
    ("iVistelUI-HD/", 7),
    ("iVistelCommon/", 7),
]
# The roots the build puts on the include path, beside the tree's own root.
INCLUDE_ROOTS = ["", "download_engine/", "player_engine/", "PlayerComponent/ezv_player/", "PlayerComponent/",
                 "http_service/src/", "http_service/"]
# (including file, included file) pairs still to be turned round.
STACK_LEFT = set()
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def stack_level(rel):
    best = None
    for prefix, level in STACK:
        if rel.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, level)
    return best[1] if best else None


def resolve(root, including, name):
    """The include's path relative to root, or None when it is not the tree's."""
    for base in [os.path.dirname(including) + "/"] + INCLUDE_ROOTS:
        candidate = os.path.normpath(base + name).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check_stack(root):
    findings = []
    seen = set()
    for prefix, _ in STACK:
        top = os.path.join(root, prefix)
        for directory, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                rel = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
                level = stack_level(rel)
                if level is None or stack_level(prefix) != stack_level(rel):
                    continue
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = ANY_INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, rel, match.group(1))
                        target_level = stack_level(target) if target else None
                        if target_level is None or target_level <= level:
                            continue
                        text = "%s:%d includes %s, a folder above its own" % (rel, number, target)
                        if (rel, target) in STACK_LEFT:
                            seen.add((rel, target))
                            print("left: " + text)
                        else:
                            findings.append(text)
    for rel, target in sorted(STACK_LEFT - seen):
        findings.append("%s no longer includes %s: take it off STACK_LEFT" % (rel, target))
    for finding in findings:
        print(finding)
    return 1 if findings else 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--stack":
        return check_stack(sys.argv[2] if len(sys.argv) > 2 else os.path.join(
            os.path.dirname(os.path.abspath(__file__)), ".."))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "download_engine")
    edges = {}  # (from module, to module) -> first "file:line" that makes it
    findings = []
    for directory, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(directory, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            source = module_of(rel)
            if source[0] not in LAYERS:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = module_of(match.group(1))
                    where = "%s:%d" % (rel, number)
                    if LAYERS[target[0]] > LAYERS[source[0]]:
                        findings.append("%s: %s layer includes %s" % (where, source[0], match.group(1)))
                    if target != source:
                        edges.setdefault((source, target), where)
    seen = set()
    for (a, b), where in sorted(edges.items()):
        if a < b and (b, a) in edges:
            text = "%s/%s and %s/%s include each other (%s, %s)" % (a[0], a[1], b[0], b[1], where, edges[(b, a)])
            seen.add((a, b))
            if (a, b) in PAIRS_LEFT:
                print("left: " + text)
            else:
                findings.append(text)
    for a, b in sorted(PAIRS_LEFT - seen):
        findings.append("%s/%s and %s/%s no longer include each other: take them off PAIRS_LEFT"
                        % (a[0], a[1], b[0], b[1]))
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
