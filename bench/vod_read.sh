#!/usr/bin/env bash
# Network reader benchmark against curl, over a loopback nginx serving from
# tmpfs:
#   - throughput: a SIZE_MIB file read to its end through the network reader
#     over a video-on-demand task (tools/ezv_play --read, a fresh engine
#     directory each run) against curl fetching the same URL, RUNS runs each;
#   - seek latency on an origin throttled to 300 KB/s a connection, for N of
#     4 KiB and of 64 KiB: SEEKS seeks to random offsets, each timed from the
#     seek until the reader's reads have answered its first N bytes
#     (tools/ezv_play --seeks --bytes N), against curl fetching the same N
#     bytes at the same offsets with a Range request, timed to the last byte.
# Prints every throughput run, then medians, 95th percentiles, worst cases and
# the reader's ratios to curl.
#   vod_read.sh BUILD_DIR [SIZE_MIB] [RUNS] [SEEKS]
set -euo pipefail
build="${1:-build/release}"
size_mib="${2:-256}"
runs="${3:-3}"
seeks="${4:-40}"
seek_mib=32
. "$(dirname "$0")/lib.sh"

for tool in nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "vod_read.sh needs $tool" >&2; exit 1; }
done
player="$build/tools/ezv_play"
[ -x "$player" ] || { echo "no $player: build first" >&2; exit 1; }
player="$(cd "$(dirname "$player")" && pwd)/$(basename "$player")"

work="$(mktemp -d /dev/shm/vod_read_bench.XXXXXX)"
cleanup() {
  bench_nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root/slow" "$work/logs"
echo "generating a ${size_mib} MiB file and a ${seek_mib} MiB file in $work"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/root/big.bin"
head -c "$((seek_mib * 1024 * 1024))" /dev/urandom > "$work/root/slow/seek.bin"
want="$(sha1sum < "$work/root/big.bin" | cut -d' ' -f1)"

port="$(bench_free_port)"
bench_nginx_start "$work" "$port" "  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/tmp_body;" "    root $work/root;
    location /slow/ { limit_rate 300k; }"
fast="http://127.0.0.1:$port/big.bin"
slow="http://127.0.0.1:$port/slow/seek.bin"
results="$work/results.txt"
: > "$results"

echo "throughput, ${size_mib} MiB unthrottled:"
for i in $(seq 1 "$runs"); do
  rm -rf "$work/engine"
  line="$("$player" --dir "$work/engine" --read "$fast" 2>"$work/reader.log" | grep '^read ')" || {
    echo "ezv_play --read failed:"; tail -3 "$work/reader.log"; exit 1; }
  set -- $line
  [ "$2" = "$((size_mib * 1024 * 1024))" ] || { echo "the reader gave $2 bytes" >&2; exit 1; }
  echo "read $3" >> "$results"
  printf '  run %d reader %7.3f s\n' "$i" "$3"
  seconds="$(curl -s -o "$work/curl.bin" -w '%{time_total}' "$fast")"
  [ "$(sha1sum < "$work/curl.bin" | cut -d' ' -f1)" = "$want" ] || { echo "curl: SHA-1 mismatch" >&2; exit 1; }
  rm -f "$work/curl.bin"
  echo "curl $seconds" >> "$results"
  printf '  run %d curl   %7.3f s\n' "$i" "$seconds"
done
rm -rf "$work/engine"

echo "seek latency, ${seek_mib} MiB at 300 KB/s, $seeks seeks each of 4 KiB and 64 KiB"
for bytes in 4096 65536; do
  "$player" --dir "$work/engine" --seeks "$seeks" --bytes "$bytes" "$slow" 2>"$work/reader.log" | grep '^seek ' \
    > "$work/seeks.txt" || { echo "ezv_play --seeks failed:"; tail -3 "$work/reader.log"; exit 1; }
  rm -rf "$work/engine"
  [ "$(wc -l < "$work/seeks.txt")" = "$seeks" ] || { echo "ezv_play --seeks gave too few seeks" >&2; exit 1; }
  while read -r _ offset ms; do
    echo "seek$bytes $(awk -v ms="$ms" 'BEGIN { print ms / 1000 }')" >> "$results"
    line="$(curl -s -o /dev/null -r "$offset-$((offset + bytes - 1))" -w '%{size_download} %{time_total}' "$slow")"
    set -- $line
    [ "$1" = "$bytes" ] || { echo "curl gave $1 bytes at $offset" >&2; exit 1; }
    echo "range$bytes $2" >> "$results"
  done < "$work/seeks.txt"
done

python3 - "$results" "$size_mib" <<'PY'
import math, statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
size = float(sys.argv[2])
def values(kind):
    return [float(r[1]) for r in rows if r[0] == kind]
def p95(v):
    s = sorted(v)
    return s[max(0, math.ceil(0.95 * len(s)) - 1)]
read, curl = values("read"), values("curl")
mr, mc = statistics.median(read), statistics.median(curl)
print()
print("throughput, median of %d runs (worst):" % len(read))
print("  reader %7.3f s %8.1f MiB/s (worst %7.3f s)" % (mr, size / mr, max(read)))
print("  curl   %7.3f s %8.1f MiB/s (worst %7.3f s)" % (mc, size / mc, max(curl)))
print("  reader / curl: time %.2fx, throughput %.2fx" % (mr / mc, mc / mr))
for n in (4096, 65536):
    seek, rng = values("seek%d" % n), values("range%d" % n)
    figures = [(statistics.median(v), p95(v), max(v)) for v in (seek, rng)]
    print("seek to the first %d KiB answered, %d seeks (ms):" % (n // 1024, len(seek)))
    print("  %-12s %9s %9s %9s" % ("", "median", "p95", "worst"))
    for name, (m, p, w) in zip(("reader seek", "curl Range"), figures):
        print("  %-12s %9.1f %9.1f %9.1f" % (name, m * 1000, p * 1000, w * 1000))
    (rm_, rp, rw), (cm, cp, cw) = figures
    print("  reader / curl: median %.1fx, p95 %.1fx, worst %.1fx" % (rm_ / cm, rp / cp, rw / cw))
PY
