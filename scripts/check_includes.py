#!/usr/bin/env python3
"""Checks the include graph of download_engine/.

A module is the set of files sharing a stem (dk_task.h and dk_task.cpp).
Reports every pair of modules that include each other and every include
that looks up a layer (platform < kernel < p2p < manager). Exits 1 on a finding.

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


def main():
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
