#!/usr/bin/env bash
# The download demo of `make download`: downloads one file with the engine's driver.
#   run_download.sh BUILD_DIR [URL] [SOURCES] [MIRROR_URL...]
# Without a URL it starts the project's loopback origin on a free port with a
# generated 64 MiB file served under SOURCES paths (/demo.bin and the mirror
# paths /m1/demo.bin ...; default 6), downloads it from all of them into
# BUILD_DIR/downloads, compares the SHA-1 of both copies and stops the origin
# again. With a URL it downloads that URL (and the mirror URLs given after
# SOURCES, which is then ignored) into BUILD_DIR/downloads.
set -euo pipefail
build="$1"
url="${2:-}"
sources="${3:-6}"
shift $(( $# < 3 ? $# : 3 ))
downloads="$build/downloads"
mkdir -p "$downloads"

if [ -n "$url" ]; then
  mirror_args=()
  for m in "$@"; do mirror_args+=(--mirror "$m"); done
  exec "$build/tools/dxe_download" "${mirror_args[@]}" "$url" "$downloads"
fi

[[ "$sources" =~ ^[0-9]+$ ]] && [ "$sources" -ge 1 ] && [ "$sources" -le 65 ] || {
  echo "SOURCES must be 1..65" >&2; exit 2; }
mirrors=$((sources - 1))
origin_dir="$build/origin"
mkdir -p "$origin_dir"
# The demo starts fresh: its origin port, and so its URL, is new every run.
rm -rf "$downloads/.dxe"
rm -f "$origin_dir/port" "$downloads/demo.bin" "$downloads/demo.bin.rw" "$downloads/demo.bin.rw.cfg"
"$build/tools/demo_origin" "$origin_dir" --generate demo.bin 64m --mirrors "$mirrors" --port-file "$origin_dir/port" &
origin_pid=$!
trap 'kill "$origin_pid" 2>/dev/null || true; wait "$origin_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$origin_dir/port" ] && break
  kill -0 "$origin_pid" 2>/dev/null || { echo "the origin server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$origin_dir/port" ] || { echo "the origin server did not start" >&2; exit 1; }
port="$(cat "$origin_dir/port")"

mirror_args=()
for k in $(seq 1 "$mirrors"); do mirror_args+=(--mirror "http://127.0.0.1:$port/m$k/demo.bin"); done
"$build/tools/dxe_download" "${mirror_args[@]}" "http://127.0.0.1:$port/demo.bin" "$downloads"

want="$(sha1sum < "$origin_dir/demo.bin" | cut -d' ' -f1)"
got="$(sha1sum < "$downloads/demo.bin" | cut -d' ' -f1)"
echo "SHA-1 served:     $want"
echo "SHA-1 downloaded: $got"
if [ "$want" != "$got" ]; then
  echo "SHA-1 mismatch" >&2
  exit 1
fi
echo "SHA-1 matches"
