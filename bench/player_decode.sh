#!/usr/bin/env bash
# Player decode benchmark on a generated 30 s 1080p H.264 clip with AAC
# audio, decode tuning off, RUNS runs of each: (1) every picture decoded by
# the FFmpeg back-end into the engine's frame-buffer pool as fast as it goes,
# against `ffmpeg -threads 1 -i clip -an -f null -`; (2) the clip played in
# real time through the engine to the headless sinks, against
# `ffmpeg -threads 1 -re -i clip -f null -` (one decoder thread each, as the
# engine's back-end decodes with one). Prints wall and CPU (user + system) times
# of every run, the medians and the engine's ratios; the goal is 1.2.
#   player_decode.sh BUILD_DIR [RUNS]
set -euo pipefail
build="${1:-build/release}"
runs="${2:-3}"
driver="$build/bench/player_decode"
[ -x "$driver" ] || { echo "no driver at $driver (build the player_decode target)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg not found"; exit 1; }

work="$(mktemp -d /tmp/player_decode.XXXXXX)"
trap 'rm -rf "$work"' EXIT
clip="$work/clip_1080p.mp4"
echo "Making the clip (30 s, 1920x1080, 25 fps, H.264 and AAC)..."
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=30 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -c:a aac -shortest "$clip"

# Runs a command once; prints "wall cpu" in seconds.
measure() {
  local TIMEFORMAT='%R %U %S' out
  out="$( { time "$@" >"$work/out" 2>"$work/err"; } 2>&1 )" || { cat "$work/err" >&2; return 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' <<<"$out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# round NAME COMMAND...: RUNS runs; leaves the medians in wall_NAME and cpu_NAME.
round() {
  local name="$1"; shift
  local walls="" cpus="" w c
  for ((i = 1; i <= runs; i++)); do
    read -r w c < <(measure "$@")
    printf '  %-8s run %d: wall %6.2f s  cpu %6.2f s  %s\n' "$name" "$i" "$w" "$c" "$(head -c 120 "$work/out" | tr '\n' ' ')"
    walls+="$w"$'\n'; cpus+="$c"$'\n'
  done
  printf -v "wall_$name" '%s' "$(printf '%s' "$walls" | median)"
  printf -v "cpu_$name" '%s' "$(printf '%s' "$cpus" | median)"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

echo "(1) Decode as fast as it goes, one thread"
round engine "$driver" decode "$clip"
round ffmpeg ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$clip" -an -f null -
echo "  median: engine wall $wall_engine s cpu $cpu_engine s; ffmpeg wall $wall_ffmpeg s cpu $cpu_ffmpeg s"
echo "  ratio engine/ffmpeg: wall $(ratio "$wall_engine" "$wall_ffmpeg"), cpu $(ratio "$cpu_engine" "$cpu_ffmpeg") (goal 1.2)"

echo "(2) Real-time play to the headless sinks"
round play "$driver" play "$clip"
round ffplay ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -re -i "$clip" -f null -
echo "  median: engine wall $wall_play s cpu $cpu_play s; ffmpeg wall $wall_ffplay s cpu $cpu_ffplay s"
echo "  ratio engine/ffmpeg: cpu $(ratio "$cpu_play" "$cpu_ffplay") (goal 1.2)"
