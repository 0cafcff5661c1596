#!/usr/bin/env bash
# Upload benchmark: a body of SIZE_MIB MiB (1 GiB by default) sent by curl
# over loopback, all in one tmpfs, in RUNS rounds: a raw upload ("KEY="
# cookie) to the Wi-Fi transfer web server (http_serve) against a WebDAV PUT
# to nginx (the body in its client-body temp file, then renamed into place).
# Every stored file is compared with the body. Prints each run's throughput,
# the medians and their ratio, and the web server's peak resident memory,
# which its 8 KiB connection buffers and its one 256 KiB read buffer bound,
# not the body; the goals are 1.0x nginx's throughput and 16 MiB.
#   http_upload.sh BUILD_DIR [SIZE_MIB] [RUNS]
set -euo pipefail
build="${1:-build/release}"
size_mib="${2:-1024}"
runs="${3:-3}"
. "$(dirname "$0")/lib.sh"

for pkg in nginx-light curl; do
  status="$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "installed" ] || { echo "$pkg is not installed (make deps)" >&2; exit 1; }
done
server="$build/http_service/http_serve"
[ -x "$server" ] || { echo "no $server: build first" >&2; exit 1; }

work="$(mktemp -d /dev/shm/vod_upload_bench.XXXXXX)"
server_pid=""
exec 3>/dev/null
cleanup() {
  exec 3>&-
  if [ -n "$server_pid" ]; then wait "$server_pid" 2>/dev/null || true; fi
  bench_nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/res/www" "$work/ours/RWWifi" "$work/dav/up" "$work/dav_tmp" "$work/logs"
echo "<html></html>" > "$work/res/www/index.html"

echo "generating a ${size_mib} MiB body in $work"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/body.bin"

# The transfer web server runs until its standard input (a FIFO held open by fd 3) ends.
mkfifo "$work/server.in"
"$server" 127.0.0.1 "$work/res/" "$work/ours/" "$(bench_free_port)" < "$work/server.in" > "$work/server.out" \
  2> "$work/logs/server.err" &
server_pid=$!
exec 3>"$work/server.in"
for _ in $(seq 1 50); do grep -q '^port ' "$work/server.out" && break; sleep 0.1; done
our_port="$(awk '/^port /{print $2}' "$work/server.out")"
[ -n "$our_port" ] || { echo "http_serve did not start:"; cat "$work/logs/server.err"; exit 1; }

dav_port="$(bench_free_port)"
bench_nginx_start "$work" "$dav_port" "  client_body_temp_path $work/dav_tmp;" "    root $work/dav;
    client_max_body_size 0;
    location /up/ { dav_methods PUT; }"

results="$work/results.txt"
: > "$results"
# One measured upload: tool, stored file, then curl's arguments.
measure() {
  local tool="$1" stored="$2"; shift 2
  local seconds
  seconds="$(curl -sS -o /dev/null -w '%{time_total}' -H 'Expect:' -T "$work/body.bin" "$@")"
  cmp -s "$work/body.bin" "$stored" || { echo "$tool: the stored file differs from the body" >&2; exit 1; }
  rm -f "$stored"
  echo "$tool $seconds" >> "$results"
  awk -v s="$size_mib" '{printf "  %-6s %6.2f s  %7.1f MiB/s\n", $1, $2, s / $2}' <<< "$tool $seconds"
}

for i in $(seq 1 "$runs"); do
  echo "run $i of $runs"
  measure ours "$work/ours/RWWifi/body$i.bin" -X POST -b KEY=bench "http://127.0.0.1:$our_port/body$i.bin"
  measure nginx "$work/dav/up/body$i.bin" "http://127.0.0.1:$dav_port/up/body$i.bin"
done

peak_kib="$(awk '/^VmHWM:/{print $2}' "/proc/$server_pid/status")"
python3 - "$results" "$size_mib" "$peak_kib" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
size, peak = float(sys.argv[2]), int(sys.argv[3])
med = {t: statistics.median(float(r[1]) for r in rows if r[0] == t) for t in ("ours", "nginx")}
print()
print("medians of %d runs, %d MiB bodies over loopback into tmpfs:" % (len(rows) // 2, size))
for tool, wall in med.items():
    print("  %-6s %6.2f s  %7.1f MiB/s" % (tool, wall, size / wall))
ratio = med["nginx"] / med["ours"]
print("  throughput ours / nginx WebDAV PUT: %.2fx (goal 1.0x: %s)" % (ratio, "held" if ratio >= 1.0 else "missed"))
print("  transfer web server peak resident memory: %.1f MiB (goal 16 MiB: %s)" %
      (peak / 1024, "held" if peak <= 16 * 1024 else "missed"))
PY
