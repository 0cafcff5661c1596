#!/usr/bin/env bash
# Download benchmark: a 1 GiB file served from tmpfs by a loopback nginx
# under six URLs (/big.bin and the mirror paths /m1/big.bin .. /m5/big.bin),
# fetched into tmpfs in two rounds of RUNS runs each: the engine's driver
# given the six URLs (one, the rest with --mirror) against aria2c -x6 -s6
# given the same six, and the engine with the one URL against curl. Prints
# wall time, CPU time (user + system) and peak resident memory from GNU time
# for every run, the medians, the engine's ratios to the other tools, the
# goals, the floor (copying the file from tmpfs to tmpfs) and the CPU of one
# SHA-1 pass over the file, which the engine spends verifying its blocks.
# The goals: six URLs within 1.25x the floor with no more memory than
# aria2c; one URL no slower than curl, with at most curl's CPU and one SHA-1
# pass, in at most 16 MiB. BENCH_PROFILE=1 also profiles one six-URL and one
# one-URL engine run (installing linux-perf and strace when missing): perf's
# top entries, the busiest of the engine's named threads (their top symbols;
# the time each ran, slept waiting for work and stood ready waiting for a
# CPU), context switches per MiB and system calls per MiB.
#   http_download.sh BUILD_DIR [SIZE_MIB] [RUNS]
set -euo pipefail
build="${1:-build/release}"
size_mib="${2:-1024}"
runs="${3:-3}"
sources=6
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/lib.sh"

# Bench-only tools: aria2c and GNU time (the tests need neither).
missing=()
wanted=(aria2 time nginx-light)
[ "${BENCH_PROFILE:-0}" = 1 ] && wanted+=(linux-perf strace)
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "installed" ] || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  policy=/usr/sbin/policy-rc.d; made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null; $sudo chmod 755 "$policy"; made_policy=1
  fi
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  [ "$made_policy" = 1 ] && $sudo rm -f "$policy"
fi

driver="$build/tools/dxe_download"
[ -x "$driver" ] || { echo "no $driver: build first" >&2; exit 1; }
driver="$(cd "$(dirname "$driver")" && pwd)/$(basename "$driver")"

work="$(mktemp -d /dev/shm/vod_bench.XXXXXX)"
cleanup() {
  bench_nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/logs" "$work/out"
for k in $(seq 1 $((sources - 1))); do mkdir -p "$work/root/m$k"; ln -s ../big.bin "$work/root/m$k/big.bin"; done

echo "generating a ${size_mib} MiB file in $work"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/root/big.bin"
want="$(sha1sum < "$work/root/big.bin" | cut -d' ' -f1)"

port="$(bench_free_port)"
bench_nginx_start "$work" "$port" "  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/tmp_body;" "    root $work/root;"
url="http://127.0.0.1:$port/big.bin"
mirrors=()
mirror_args=()
for k in $(seq 1 $((sources - 1))); do
  mirrors+=("http://127.0.0.1:$port/m$k/big.bin")
  mirror_args+=(--mirror "http://127.0.0.1:$port/m$k/big.bin")
done

results="$work/results.txt"
: > "$results"

# One measured run: tool name, then the command. The output file must be
# $work/out/big.bin; it is checked and removed afterwards.
measure() {
  local tool="$1"; shift
  rm -rf "$work/out"; mkdir -p "$work/out"
  local stats="$work/time.txt"
  if ! /usr/bin/time -v -o "$stats" "$@" > "$work/run.log" 2>&1; then
    echo "$tool failed:"; tail -5 "$work/run.log"; exit 1
  fi
  local got; got="$(sha1sum < "$work/out/big.bin" | cut -d' ' -f1)"
  [ "$got" = "$want" ] || { echo "$tool: SHA-1 mismatch" >&2; exit 1; }
  rm -f "$work/out/big.bin"
  python3 - "$tool" "$stats" >> "$results" <<'PY'
import re, sys
tool, path = sys.argv[1], sys.argv[2]
text = open(path).read()
def field(name):
    return re.search(re.escape(name) + r":\s*(.+)", text).group(1).strip()
wall = field("Elapsed (wall clock) time (h:mm:ss or m:ss)")
parts = [float(p) for p in wall.split(":")]
seconds = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
cpu = float(field("User time (seconds)")) + float(field("System time (seconds)"))
rss_kib = int(field("Maximum resident set size (kbytes)"))
print(tool, seconds, cpu, rss_kib)
PY
  tail -1 "$results" | awk '{printf "  %-8s wall %6.2f s  cpu %6.2f s  peak %7.1f MiB\n", $1, $2, $3, $4/1024}'
}

# The floor: the same bytes copied from tmpfs to tmpfs.
copy_floor() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  /usr/bin/time -f "%e" -o "$work/time.txt" cp "$work/root/big.bin" "$work/out/big.bin"
  cat "$work/time.txt" >> "$work/floor.txt"
  rm -f "$work/out/big.bin"
  # The hashing the engine does beside the transfer: one SHA-1 pass over the
  # file in memory with the system crypto library (user time).
  /usr/bin/time -f "%U" -o "$work/time.txt" openssl dgst -sha1 "$work/root/big.bin" > /dev/null
  cat "$work/time.txt" >> "$work/hash.txt"
}
: > "$work/floor.txt"
: > "$work/hash.txt"

for i in $(seq 1 "$runs"); do
  echo "run $i of $runs"
  measure engine6 "$driver" "${mirror_args[@]}" "$url" "$work/out"
  measure aria2c aria2c -q -x6 -s6 -k1M --file-allocation=none --allow-overwrite=true -d "$work/out" -o big.bin \
    "$url" "${mirrors[@]}"
  measure engine1 "$driver" "$url" "$work/out"
  measure curl curl -s -o "$work/out/big.bin" "$url"
  copy_floor
done


python3 - "$results" "$size_mib" "$work/floor.txt" "$work/hash.txt" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
size = float(sys.argv[2])
floor = statistics.median(float(l) for l in open(sys.argv[3]) if l.strip())
hashing = statistics.median(float(l) for l in open(sys.argv[4]) if l.strip())
med = {}
for tool in ("engine6", "aria2c", "engine1", "curl"):
    r = [x for x in rows if x[0] == tool]
    med[tool] = [statistics.median(float(x[i]) for x in r) for i in (1, 2, 3)]
print()
print("medians of %d runs, %d MiB over loopback:" % (len(rows) // 4, size))
for tool, (wall, cpu, rss) in med.items():
    print("  %-8s wall %6.2f s (%7.1f MiB/s)  cpu %6.2f s  peak %7.1f MiB" % (tool, wall, size / wall, cpu, rss / 1024))
print("  floor    wall %6.2f s (%7.1f MiB/s)  copying the file from tmpfs to tmpfs" % (floor, size / floor))
print("  sha1     cpu  %6.2f s (%7.1f MiB/s)  one SHA-1 pass over the file in memory: part of the engine's cpu, none of the others'" % (
    hashing, size / hashing if hashing > 0 else 0.0))
def line(mine, other):
    e, o = med[mine], med[other]
    print("  %s / %-7s wall %.2fx  cpu %.2fx  peak memory %.2fx  (wall %.2fx the floor)" % (
        mine, other, e[0] / o[0], e[1] / o[1], e[2] / o[2], e[0] / floor))
def verdict(ok):
    return "held" if ok else "missed"
# Six URLs: within 1.25x the copy floor, with no more memory than aria2c.
line("engine6", "aria2c")
e6, a = med["engine6"], med["aria2c"]
print("    goal: wall <= 1.25x the floor %s, peak <= aria2c's %s" % (verdict(e6[0] <= 1.25 * floor), verdict(e6[2] <= a[2])))
# One URL: no slower than curl, its CPU at most curl's and one SHA-1 pass
# (the verification the engine does and curl does not), at most 16 MiB.
line("engine1", "curl")
e1, c = med["engine1"], med["curl"]
print("    goal: wall <= 1.0x curl %s, cpu <= curl's + one SHA-1 pass (%.2f s) %s, peak <= 16 MiB %s" % (
    verdict(e1[0] <= c[0]), c[1] + hashing, verdict(e1[1] <= c[1] + hashing), verdict(e1[2] / 1024 <= 16)))
PY

if [ "${BENCH_PROFILE:-0}" = 1 ]; then
  # One six-URL and one one-URL engine run each under perf record (top
  # entries by library, then by symbol; a library without symbols, such as
  # the crypto library, is summed into one line), under perf stat (context
  # switches per MiB) and under strace -c -f (system calls per MiB, the
  # commonest ones, epoll_wait among them, as calls per MiB).
  profile_run() {
    local name="$1"; shift
    echo
    echo "profile of one $name engine run:"
    rm -rf "$work/out"; mkdir -p "$work/out"
    perf record -q -F 2000 -g -o "$work/perf.data" "$driver" "$@" "$work/out" > /dev/null 2>&1
    perf report -i "$work/perf.data" --no-children --sort dso --stdio -g none 2>/dev/null > "$work/perf_dso.txt" || true
    perf report -i "$work/perf.data" --no-children --sort dso,sym --stdio -g none 2>/dev/null > "$work/perf_sym.txt" || true
    grep '%' "$work/perf_dso.txt" | sed -n 1,5p
    python3 - "$work/perf_sym.txt" <<'PY'
import re, sys
rows, merged = [], {}
for line in open(sys.argv[1]):
    m = re.match(r"\s*([\d.]+)%\s+(\S+)\s+\[(.)\]\s+(.*\S)", line)
    if not m:
        continue
    share, dso, kind, sym = float(m.group(1)), m.group(2), m.group(3), m.group(4)
    if re.fullmatch(r"0x[0-9a-f]+", sym):
        merged[dso] = merged.get(dso, 0.0) + share
    else:
        rows.append((share, "%-22s [%s] %s" % (dso, kind, sym)))
rows += [(share, "%-22s [.] (no symbols: all its addresses)" % dso) for dso, share in merged.items()]
for share, text in sorted(rows, reverse=True)[:15]:
    print("    %6.2f%%  %s" % (share, text))
PY
    # Per thread (the engine names its threads: kernel, reactor,
    # file_worker_N, ...): its share of the samples and its top symbols, then,
    # from a run under perf sched, the time it ran, slept waiting for work and
    # stood ready waiting for a CPU.
    perf report -i "$work/perf.data" --no-children --sort pid,sym --stdio -g none 2>/dev/null > "$work/perf_tid.txt" || true
    rm -rf "$work/out"; mkdir -p "$work/out"
    perf sched record -q -o "$work/sched.data" "$driver" "$@" "$work/out" > /dev/null 2>&1 || true
    perf sched timehist -i "$work/sched.data" 2>/dev/null > "$work/sched.txt" || true
    rm -f "$work/sched.data"
    python3 - "$work/perf_tid.txt" "$work/sched.txt" "$(basename "$driver")" <<'PY'
import re, sys
main = sys.argv[3][:15]
share, syms = {}, {}
for line in open(sys.argv[1]):
    m = re.match(r"\s*([\d.]+)%\s+\d+:(\S+)\s+\[.\]\s+(.*\S)", line)
    if not m:
        continue
    pct, name, sym = float(m.group(1)), m.group(2), m.group(3)
    if re.fullmatch(r"0x[0-9a-f]+", sym):
        sym = "(no symbols)"
    share[name] = share.get(name, 0.0) + pct
    syms.setdefault(name, {})[sym] = syms.get(name, {}).get(sym, 0.0) + pct
rows = []
for line in open(sys.argv[2]):
    f = line.split()
    if len(f) < 6 or not f[0][0].isdigit():
        continue
    m = re.match(r"(.+)\[(\d+)(?:/(\d+))?\]$", f[2])
    if not m:
        continue
    try:
        rows.append((m.group(1), m.group(3) or m.group(2), float(f[0]), float(f[3]), float(f[4]), float(f[5])))
    except ValueError:
        continue
pids = {pid for name, pid, *_ in rows if name == main}
run, asleep, ready, times = {}, {}, {}, []
for name, pid, t, w, d, r in rows:
    if pid not in pids:
        continue
    times.append(t)
    asleep[name] = asleep.get(name, 0.0) + w
    ready[name] = ready.get(name, 0.0) + d
    run[name] = run.get(name, 0.0) + r
span = max(times) - min(times) if times else 0.0
print("    threads (%% of the samples, its top symbols; ms ran / asleep waiting for work / ready waiting for a CPU over %.2f s):" % span)
for name in sorted(set(share) | set(run), key=lambda k: -share.get(k, 0.0))[:5]:
    top = sorted(syms.get(name, {}).items(), key=lambda kv: -kv[1])[:3]
    print("      %-14s %5.1f%%  %5.0f ran %5.0f asleep %4.0f ready  %s" % (
        name, share.get(name, 0.0), run.get(name, 0.0), asleep.get(name, 0.0), ready.get(name, 0.0),
        ", ".join("%s %.1f%%" % (s[:32], p) for s, p in top)))
PY
    rm -rf "$work/out"; mkdir -p "$work/out"
    perf stat -x, -e context-switches,task-clock -o "$work/perf_stat.txt" "$driver" "$@" "$work/out" > /dev/null 2>&1 || true
    rm -rf "$work/out"; mkdir -p "$work/out"
    strace -c -f -o "$work/strace.txt" "$driver" "$@" "$work/out" > /dev/null 2>&1 || true
    python3 - "$work/perf_stat.txt" "$work/strace.txt" "$size_mib" <<'PY'
import sys
size = float(sys.argv[3])
for line in open(sys.argv[1]):
    f = line.strip().split(",")
    if len(f) > 2 and f[2] == "context-switches":
        print("    context switches: %.1f per MiB" % (float(f[0]) / size))
calls = []
for line in open(sys.argv[2]):
    f = line.split()
    if len(f) >= 5 and f[0][0].isdigit() and f[-1] != "total":
        calls.append((int(f[3]), f[-1]))
total = sum(c for c, _ in calls)
print("    system calls: %.1f per MiB; the commonest per MiB: %s" % (
    total / size, ", ".join("%s %.1f" % (n, c / size) for c, n in sorted(calls, reverse=True)[:8])))
PY
  }
  profile_run six-URL "${mirror_args[@]}" "$url"
  profile_run one-URL "$url"
fi
