#!/usr/bin/env bash
# App speed benchmark: vod_client walked headless by bench/app_speed_walk.txt
# on host/ui's renderer at 320 x 480 points, scale 2, over the sample service
# on loopback (its replies copied, the film channel's grid grown to 600
# movies, 200 rows), RUNS runs from an empty data root and, after each,
# from the warm root it left (a received clip in Documents, 100 play-history
# records put in the history database). Per run and as median and worst:
#   (1) cold start: process start to the home tab's first frame with its
#       rolling posters. The launch poster's prescribed time runs on the
#       walk's virtual clock (printed as clock), in real time only the
#       walk's 1 ms pauses per virtual frame (printed as slept); the work is
#       the time less those pauses (goal at most 400 ms);
#   (2) tab switch: tap to the next frame drawn, each of the four tabs, the
#       first time and again (goal at most 50 ms);
#   (3) scrolling: flings through 200 rows of the channel grid and 100 of the
#       play history, per display tick the loop's work, layout and drawing:
#       median, p99, worst, ticks over 16.7 and 33 ms (goal p99 at most
#       16.7 ms, no tick over 33 ms);
#   (4) player: tap to the first picture drawn, the sample clip over the VOD
#       path from the detail page and a local file from the local tab (goals
#       at most 400 and 150 ms; the time less the walk's pauses);
#   (5) peak memory (VmHWM) after the walk (goal at most 150 MiB).
# Reference in the same run: each timed screen's picture, read and painted by
# Cairo alone (bench/cairo_floor); the ratios show how far the toolkit is
# from that floor. For the memory, the video view's software GL alone
# (bench/gl_floor: EGL's start and the walk's video pictures drawn at the
# small player's 640 x 360 pixels, nothing else), three runs. Last, a perf profile of one warm walk: its top entries.
# The machine may be shared: the figures are noisy.
#   app_speed.sh BUILD_DIR [RUNS]
set -euo pipefail
build="${1:-build/release}"
runs="${2:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
app="$build/iVistelUI-HD/vod_client"
floor="$build/bench/cairo_floor"
[ -x "$app" ] || { echo "no app at $app (build the vod_client target)"; exit 1; }
[ -x "$floor" ] || { echo "no reference at $floor (build the cairo_floor target)"; exit 1; }
gl_floor="$build/bench/gl_floor"
[ -x "$gl_floor" ] || { echo "no reference at $gl_floor (build the gl_floor target)"; exit 1; }
if ! command -v perf >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y linux-perf >/dev/null || echo "perf cannot be installed: no profile"
fi

work="$(mktemp -d /tmp/app_speed.XXXXXX)"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The sample service's replies with the film channel's first page grown to 600 movies.
cp -r "$here/../tests/support/sample_replies" "$work/replies"
python3 - "$work/replies/json3_6/channel/movie/act,1/area,all/order,hits/page,1/pernum,18/index.json" <<'PY'
import json, sys
films = [(110, "熊猫一家"), (111, "山城故事"), (112, "海边来信"), (113, "北方的雪"), (114, "远行"),
         (115, "老街"), (116, "夏夜"), (117, "归途"), (118, "星河")]
items = [{"id": i, "type": 1, "title": t, "poster": "/channel/%d.jpg" % i, "score": 7.5, "label": "",
          "bitrate": "", "attract": "", "page_action": 0} for i, t in (films[n % len(films)] for n in range(600))]
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump({"data": {"totalItems": 600, "totalPages": 1, "items": items}}, f, ensure_ascii=False)
PY
mkdir -p "$work/state"
python3 "$here/../tests/support/sample_service.py" --replies "$work/replies" --state "$work/state" > "$work/service.out" &
service_pid=$!
for _ in $(seq 1 100); do grep -q '^PORT ' "$work/service.out" 2>/dev/null && break; sleep 0.05; done
port="$(sed -n 's/^PORT //p' "$work/service.out")"
[ -n "$port" ] || { echo "the sample service did not start"; exit 1; }

# The walk's three forms: each keeps its own block.
kinds=(empty warm local)
for kind in "${kinds[@]}"; do
  cut=()
  for other in "${kinds[@]}"; do [ "$other" = "$kind" ] || cut+=(-e "/^#if $other\$/,/^#endif/d"); done
  sed "${cut[@]}" -e "/^#if $kind\$/d" -e '/^#endif$/d' "$here/app_speed_walk.txt" > "$work/$kind.txt"
done
clip="$here/../tests/support/sample_replies/vistel_demo/detail_clip.mp4"

# 100 play-history records in the root's history database.
put_history() {
  python3 - "$1/Library/Caches/tmp/history_play.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("create table if not exists vod_history_table (id integer primary key autoincrement, movie_id integer, "
           "episode_index integer, part_index integer, play_second integer, play_state integer, display_lever integer, "
           "skip_header integer, title text, play_url text, time integer,  remove_bookmark integer, short_intro text, "
           "poster_path text, movie_type integer)")
db.execute("delete from vod_history_table")
for i in range(1, 101):
    db.execute("insert into vod_history_table (movie_id, episode_index, part_index, play_second, play_state, "
               "display_lever, skip_header, title, play_url, time, remove_bookmark, short_intro, poster_path, "
               "movie_type) values (?, 0, 0, ?, 0, 0, 0, ?, '', ?, 0, '', '', 1)",
               (2000 + i, 60 * i, "历史影片%d" % i, 1700000000 + i))
db.commit()
PY
}

# walk ROOT SCRIPT OUT: one walk; its figures in OUT/figures.txt, the launch's epoch as "launch <s>".
walk() {
  local root="$1" script="$2" out="$3"
  mkdir -p "$out"
  local t0="$EPOCHREALTIME"
  if ! "$app" --walk --dir "$root" --out "$out" --script "$script" --screen-height 480 \
       --service "127.0.0.1:$port" > "$out/stdout.txt" 2> "$out/stderr.txt"; then
    echo "  the walk failed: $(grep 'vod_client:' "$out/stderr.txt" | tail -1)"
  fi
  { echo "launch $t0"; grep -E '^(timing|scroll|memory) ' "$out/stdout.txt" || true; } > "$out/figures.txt"
}

val() { awk -v n="$2" -v k="$3" '$2 == n { for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == k) print kv[2] } }' "$1"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
worst() { sort -g | tail -1; }
summary() { local m w; m="$(printf '%s\n' "$@" | grep -v '^$' | median)"; w="$(printf '%s\n' "$@" | grep -v '^$' | worst)"; echo "median $m, worst ${w:-n/a}"; }
sub() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }

declare -A figures
record() { figures["$1"]+="$2 "; }

for ((i = 1; i <= runs; i++)); do
  root="$work/root$i"
  mkdir -p "$root/Documents"
  cp "$clip" "$root/Documents/bench_clip.mp4"
  for kind in "${kinds[@]}"; do
    [ "$kind" = warm ] && put_history "$root"
    out="$work/run$i-$kind"
    walk "$root" "$work/$kind.txt" "$out"
    f="$out/figures.txt"
    launch="$(awk '$1 == "launch" { print $2 }' "$f")"
    end="$(val "$f" cold-start epoch)"
    slept="$(val "$f" cold-start slept)"
    if [ -n "$end" ] && [ "$kind" != local ]; then
      wall="$(awk -v a="$end" -v b="$launch" 'BEGIN { printf "%.1f", (a - b) * 1000 }')"
      work_ms="$(sub "$wall" "$slept")"
      echo "run $i, $kind root: cold start $wall ms from the process start, of it $slept ms the walk's pauses for $(val "$f" cold-start clock) s of the clock (the launch poster's prescribed time and the replies' waits): $work_ms ms of work"
      record "cold-$kind" "$work_ms"; record "cold-$kind-wall" "$wall"
    fi
    if [ "$kind" != local ]; then
      for tab in channel local user home; do
        for again in "" "-again"; do
          ms="$(val "$f" "tab-$tab$again" ms)"
          [ -n "$ms" ] && record "tab-$tab$again-$kind" "$ms"
        done
      done
      printf '  tab switches (first, again) ms:'
      for tab in channel local user home; do printf ' %s %s/%s' "$tab" "$(val "$f" "tab-$tab" ms)" "$(val "$f" "tab-$tab-again" ms)"; done
      echo
    fi
    if [ "$kind" = warm ]; then
      for s in channel-grid history; do
        line="$(grep "^scroll $s " "$f" || true)"
        echo "  scroll ${line#scroll }"
        for k in median p99 worst over16 over33; do record "$s-$k" "$(val "$f" "$s" "$k")"; done
      done
    fi
    if [ "$kind" != empty ]; then
      for p in play-vod play-local; do
        [ "$kind-$p" = warm-play-vod ] || [ "$kind-$p" = local-play-local ] || continue
        ms="$(val "$f" "$p" ms)"; sl="$(val "$f" "$p" slept)"
        if [ -n "$ms" ]; then
          w="$(sub "$ms" "$sl")"
          echo "  $p: $ms ms, of it $sl ms the walk's pauses: $w ms of work"
          record "$p" "$w"
        else
          echo "  $p: no first picture"
        fi
      done
    fi
    # After the whole walk; a warm walk cut short by its player: after the scrolling.
    mem="$(val "$f" walk peak-kib)"
    [ -n "$mem" ] || mem="$(val "$f" bench peak-kib)"
    if [ -n "$mem" ] && [ "$kind" != local ]; then
      mib="$(awk -v k="$mem" 'BEGIN { printf "%.1f", k / 1024 }')"
      echo "  peak memory: $mib MiB"
      record "memory-$kind" "$mib"
    fi
  done
done

echo "Reference: the screens' pictures read and painted by Cairo alone (20 times each)"
"$floor" 20 $(ls "$work"/run1-warm/{cold-start,tab-*}.png "$work"/run1-*/play-*.png 2>/dev/null) > "$work/floor.txt"
fl() { awk -v n="$1" '$2 == n { split($3, kv, "="); print kv[2] }' "$work/floor.txt"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a != "n/a") printf "%.1f", a / b; else print "n/a" }'; }
sed 's/^floor /  /' "$work/floor.txt"
echo "Reference: the video view's software GL alone (3 runs)"
for _ in 1 2 3; do "$gl_floor" 640 360 320 180 30 || echo "floor gl failed"; done > "$work/gl_floor.txt"
sed 's/^floor /  /' "$work/gl_floor.txt"
gl_mib="$(awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == "peak-kib") printf "%.1f\n", kv[2] / 1024 } }' "$work/gl_floor.txt" | median)"

echo "Summary ($runs runs: median, worst; ratio of the median to the Cairo floor of the same screen)"
for kind in empty warm; do
  m="$(printf '%s\n' ${figures["cold-$kind"]} | median)"
  echo "  cold start, $kind root: work $(summary ${figures["cold-$kind"]}) ms; from the process start $(summary ${figures["cold-$kind-wall"]}) ms; x$(ratio "$m" "$(fl cold-start)") the floor (goal at most 400 ms of work)"
done
for kind in empty warm; do
  for tab in channel local user home; do
    for again in "" "-again"; do
      m="$(printf '%s\n' ${figures["tab-$tab$again-$kind"]} | median)"
      echo "  tab $tab${again:+ again}, $kind root: $(summary ${figures["tab-$tab$again-$kind"]}) ms; x$(ratio "$m" "$(fl "tab-$tab$again")") the floor (goal at most 50 ms)"
    done
  done
done
for s in channel-grid history; do
  echo "  scroll $s per tick: median $(printf '%s\n' ${figures["$s-median"]} | median) ms, p99 $(summary ${figures["$s-p99"]}) ms, worst $(summary ${figures["$s-worst"]}) ms, ticks over 16.7 ms $(summary ${figures["$s-over16"]}), over 33 ms $(summary ${figures["$s-over33"]}); x$(ratio "$(printf '%s\n' ${figures["$s-median"]} | median)" "$(fl tab-channel-again)") the floor (goal p99 at most 16.7 ms, none over 33 ms)"
done
echo "  first picture over the VOD path: $(summary ${figures[play-vod]:-}) ms; x$(ratio "$(printf '%s\n' ${figures[play-vod]:-} | median)" "$(fl play-vod)") the floor (goal at most 400 ms)"
echo "  first picture of a local file: $(summary ${figures[play-local]:-}) ms; x$(ratio "$(printf '%s\n' ${figures[play-local]:-} | median)" "$(fl play-local)") the floor (goal at most 150 ms)"
echo "  peak memory, empty root (before its player): $(summary ${figures["memory-empty"]}) MiB (goal at most 150 MiB)"
echo "  peak memory, warm root (after the whole walk): $(summary ${figures["memory-warm"]}) MiB; the video view's GL alone: median $gl_mib MiB (goal at most 150 MiB)"

if command -v perf >/dev/null; then
  # The warm walk up to its player: the scrolling and the tab switches, the
  # main thread's drawing work.
  echo "Profile of one warm walk up to its player (perf; top entries by own time, by library, then by symbol with callers)"
  root="$work/root1"; put_history "$root"
  sed '/^# The player over the VOD path/,$d' "$work/warm.txt" > "$work/profiled.txt"
  mkdir -p "$work/perf"
  perf record -q -F 999 --call-graph dwarf,16384 -o "$work/perf.data" -- "$app" --walk --dir "$root" --out "$work/perf" \
    --script "$work/profiled.txt" --screen-height 480 --service "127.0.0.1:$port" > /dev/null 2>&1 || true
  if [ -s "$work/perf.data" ]; then
    perf report -q -i "$work/perf.data" --no-children --stdio -g none --sort dso --percent-limit 0.5 2>/dev/null | head -8
    perf report -q -i "$work/perf.data" --children --stdio -g none --sort sym --percent-limit 2 2>/dev/null |
      grep -v ' 0x0' | head -25
  else
    echo "  perf record failed (perf_event_paranoid: $(cat /proc/sys/kernel/perf_event_paranoid 2>/dev/null))"
  fi
fi
