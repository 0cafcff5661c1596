#!/usr/bin/env bash
# Download benchmark: a 1 GiB file served from tmpfs by a loopback nginx,
# fetched three times each by the engine's driver (6 pipes), by aria2c with
# six connections and by curl, into tmpfs. Prints wall time, CPU time (user +
# system) and peak resident memory from GNU time for every run, the medians,
# and the engine's ratios to the other two.
#   http_download.sh BUILD_DIR [SIZE_MIB] [RUNS]
set -euo pipefail
build="${1:-build/release}"
size_mib="${2:-1024}"
runs="${3:-3}"
pipes=6
here="$(cd "$(dirname "$0")/.." && pwd)"

# Bench-only tools: aria2c and GNU time (the tests need neither).
missing=()
for pkg in aria2 time nginx-light; do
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
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/logs" "$work/out"

echo "generating a ${size_mib} MiB file in $work"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/root/big.bin"
want="$(sha1sum < "$work/root/big.bin" | cut -d' ' -f1)"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/tmp_body;
  proxy_temp_path $work/tmp_proxy;
  fastcgi_temp_path $work/tmp_fastcgi;
  uwsgi_temp_path $work/tmp_uwsgi;
  scgi_temp_path $work/tmp_scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/root;
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/logs/error.log" &
nginx_pid=$!
for _ in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null && break
  sleep 0.1
done
url="http://127.0.0.1:$port/big.bin"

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

for i in $(seq 1 "$runs"); do
  echo "run $i of $runs"
  measure engine "$driver" "$url" "$work/out" "$pipes"
  measure aria2c aria2c -q -x6 -s6 -k1M --file-allocation=none --allow-overwrite=true -d "$work/out" -o big.bin "$url"
  measure curl curl -s -o "$work/out/big.bin" "$url"
done

python3 - "$results" "$size_mib" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
size = float(sys.argv[2])
med = {}
for tool in ("engine", "aria2c", "curl"):
    r = [x for x in rows if x[0] == tool]
    med[tool] = [statistics.median(float(x[i]) for x in r) for i in (1, 2, 3)]
print()
print("medians of %d runs, %d MiB over loopback:" % (len(rows) // 3, size))
for tool, (wall, cpu, rss) in med.items():
    print("  %-8s wall %6.2f s (%7.1f MiB/s)  cpu %6.2f s  peak %7.1f MiB" % (tool, wall, size / wall, cpu, rss / 1024))
e = med["engine"]
for other in ("aria2c", "curl"):
    o = med[other]
    print("  engine / %-7s wall %.2fx  cpu %.2fx  peak memory %.2fx" % (other, e[0] / o[0], e[1] / o[1], e[2] / o[2]))
PY
