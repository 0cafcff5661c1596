#!/usr/bin/env bash
# Runs every fuzz target of a build for a set time from its seeds.
#   scripts/run_fuzz.sh <build dir> <seconds per target>
# New inputs go to <build>/corpus/<target>/ (the seeds in tests/fuzz/corpus/
# stay as committed), crash inputs to <build>/crashes/. Prints each target's
# executions per second; fails when any target crashed.
set -uo pipefail
build=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
seeds=$root/tests/fuzz/corpus
failed=()
mkdir -p "$build/crashes"
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  work=$build/corpus/$name
  mkdir -p "$work" "$seeds/$name"
  log=$build/crashes/$name.log
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$build/crashes/$name-" "$work" "$seeds/$name" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ $rc -ne 0 ]; then
    failed+=("$name")
    echo "$name: FAILED (exit $rc), see $log"
    grep -m3 -E "ERROR|SUMMARY|runtime error" "$log" | sed 's/^/    /'
  else
    echo "$name: ${runs:-?} runs, ${time:-?} exec/s"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that crashed: ${failed[*]}"
  exit 1
fi
