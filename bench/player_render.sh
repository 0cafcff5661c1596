#!/usr/bin/env bash
# Render benchmark on a generated 30 s 720p 25 fps H.264 clip, RUNS runs of
# each: (1) every picture decoded by the FFmpeg back-end (one thread, decode
# tuning off) and, on a second thread as the engine's output thread, drawn
# into a 960 x 540 drawable (480 x 270 points at scale 2) on Mesa's software
# rasteriser, read back and put into the layer; (2) `ffmpeg -threads 1 -i
# clip -an -f null -`. Prints the GL renderer and the CPU count; per run and
# medians: pictures decoded, drawn and reaching the layer, wall, CPU, frames
# a second; the ratio of (1)'s frames a second to (2)'s (goal at least 0.5);
# the latency from decode to pixels in the layer, median, 95th percentile and
# maximum (goal: 95th percentile within 40 ms). The machine may be shared:
# the figures are noisy.
#   player_render.sh BUILD_DIR [RUNS]
set -euo pipefail
build="${1:-build/release}"
runs="${2:-3}"
driver="$build/bench/player_render"
[ -x "$driver" ] || { echo "no driver at $driver (build the player_render_bench target)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg not found"; exit 1; }

work="$(mktemp -d /tmp/player_render.XXXXXX)"
trap 'rm -rf "$work"' EXIT
clip="$work/clip_720p.mp4"
echo "Making the clip (30 s, 1280x720, 25 fps, H.264)..."
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=30 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 "$clip"
frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$clip")"
echo "CPUs: $(nproc)"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }'; }

echo "(1) FFmpeg back-end, drawn on a second thread into the layer"
declare -a fps1 wall1 cpu1 med1 p951 max1
for ((i = 1; i <= runs; i++)); do
  line="$("$driver" "$clip")"
  [ "$i" = 1 ] && echo "  GL renderer: $(sed -n 's/.*renderer "\(.*\)"/\1/p' <<<"$line")"
  printf '  run %d: decoded %s drawn %s in layer %s, wall %s s, cpu %s s, %s fps; latency median %s ms, p95 %s ms, max %s ms\n' \
    "$i" "$(field decoded <<<"$line")" "$(field drawn <<<"$line")" "$(field in-layer <<<"$line")" \
    "$(field wall <<<"$line")" "$(field cpu <<<"$line")" "$(field fps <<<"$line")" \
    "$(field median <<<"$line")" "$(field p95 <<<"$line")" "$(field max <<<"$line")"
  fps1+=("$(field fps <<<"$line")"); wall1+=("$(field wall <<<"$line")"); cpu1+=("$(field cpu <<<"$line")")
  med1+=("$(field median <<<"$line")"); p951+=("$(field p95 <<<"$line")"); max1+=("$(field max <<<"$line")")
done
m() { printf '%s\n' "$@" | median; }
echo "  median: wall $(m "${wall1[@]}") s, cpu $(m "${cpu1[@]}") s, $(m "${fps1[@]}") fps; latency median $(m "${med1[@]}") ms, p95 $(m "${p951[@]}") ms, max $(m "${max1[@]}") ms"

echo "(2) ffmpeg -threads 1 -i clip -an -f null -"
declare -a fps2 wall2 cpu2
for ((i = 1; i <= runs; i++)); do
  TIMEFORMAT='%R %U %S'
  t="$( { time ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$clip" -an -f null - ; } 2>&1 )"
  read -r w u s <<<"$t"
  c="$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')"
  f="$(awk -v n="$frames" -v w="$w" 'BEGIN { printf "%.1f", n / w }')"
  printf '  run %d: %s pictures, wall %s s, cpu %s s, %s fps\n' "$i" "$frames" "$w" "$c" "$f"
  fps2+=("$f"); wall2+=("$w"); cpu2+=("$c")
done
echo "  median: wall $(m "${wall2[@]}") s, cpu $(m "${cpu2[@]}") s, $(m "${fps2[@]}") fps"

ratio="$(awk -v a="$(m "${fps1[@]}")" -v b="$(m "${fps2[@]}")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')"
p95="$(m "${p951[@]}")"
echo "Ratio (1)/(2) in frames a second: $ratio (goal at least 0.5)"
echo "Latency decode to layer, 95th percentile: $p95 ms (goal within 40 ms)"
