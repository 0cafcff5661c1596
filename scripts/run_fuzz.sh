#!/usr/bin/env bash
# Runs every fuzz target of a build for a set time from its seeds.
#   scripts/run_fuzz.sh <build dir> <seconds per target> [jobs] [target ...]
# Up to <jobs> targets run at once (1 by default); with target names only
# those run. New inputs go to <build>/corpus/<target>/ (the seeds in
# tests/fuzz/corpus/ stay as committed), crash inputs to <build>/crashes/.
# Prints each target's executions per second and coverage; fails when any
# target crashed. Targets whose readers take a path write every input to a
# scratch file under TMPDIR: /dev/shm (memory) when there is one.
set -uo pipefail
build=$1
seconds=${2:-60}
jobs=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
root=$(cd "$(dirname "$0")/.." && pwd)
seeds=$root/tests/fuzz/corpus
mkdir -p "$build/crashes"
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# One target: its log in <build>/crashes/<name>.log, one result line.
run_one() {
  local bin=$1 name work log rc runs speed cov
  name=$(basename "$bin")
  work=$build/corpus/$name
  mkdir -p "$work" "$seeds/$name"
  log=$build/crashes/$name.log
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 -close_fd_mask=1 \
    -artifact_prefix="$build/crashes/$name-" "$work" "$seeds/$name" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  if [ $rc -ne 0 ]; then
    echo "$name: FAILED (exit $rc), see $log"
    grep -m3 -E "ERROR|SUMMARY|runtime error" "$log" | sed 's/^/    /'
    return 1
  fi
  echo "$name: ${runs:-?} runs, ${speed:-?} exec/s, ${cov:-cov: ?}"
}
export -f run_one
export build seconds seeds

bins=()
if [ $# -gt 0 ]; then
  for name in "$@"; do bins+=("$build/tests/fuzz/$name"); done
else
  for bin in "$build"/tests/fuzz/fuzz_*; do [ -x "$bin" ] && bins+=("$bin"); done
fi
results=$(printf '%s\n' "${bins[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {})
echo "$results"
failed=$(echo "$results" | sed -n 's/: FAILED.*//p' | tr '\n' ' ')
if [ -n "$failed" ]; then
  echo "fuzz targets that crashed: $failed"
  exit 1
fi
