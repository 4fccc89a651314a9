#!/usr/bin/env bash
# Runs every widget test binary several times while busy processes load the
# machine, to find tests that fail or hang only under load. Not run by CI.
#
# Usage: tools/stress-widget-tests.sh [build folder...]
#   default folders: build-test (Debug, built when missing) and
#   build-test-asan (sanitizers, as tools/test.sh leaves it); RUNS (5) runs per binary, BUSY (4) busy
#   processes, LIMIT (600) seconds before a run counts as hung.
# Prints one line per binary (runs, failures, slowest run) and keeps the
# output of every failed run in <build folder>/stress-logs/.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${RUNS:-5}"
busy="${BUSY:-4}"
limit="${LIMIT:-600}"
folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
  # The test command leaves the sanitizer build; the Debug one is built here
  # when it is missing, as "ORVANE_TEST_STAGES=debug tools/test.sh" would.
  folders=("$root/build-test" "$root/build-test-asan")
  if [ ! -d "$root/build-test/bin" ]; then
    cmake -S "$root" -B "$root/build-test" -DORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
      cmake --build "$root/build-test" -j "$(nproc)" >/dev/null || exit 1
  fi
fi

pids=()
stop_busy() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; }
trap stop_busy EXIT
for _ in $(seq "$busy"); do
  ( while :; do :; done ) &
  pids+=($!)
done

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
total_runs=0
total_failures=0
for folder in "${folders[@]}"; do
  if [ ! -d "$folder/bin" ]; then
    echo "$folder: not built, skipped"
    continue
  fi
  mkdir -p "$folder/stress-logs"
  mapfile -t tests < <(cd "$folder" && ctest -N -L widget | sed -n 's/^ *Test *#[0-9]*: //p')
  echo "== $folder: ${#tests[@]} widget test binaries, $runs runs each, $busy busy processes"
  for t in "${tests[@]}"; do
    failures=0
    slowest=0
    for run in $(seq "$runs"); do
      start=$(date +%s%N)
      timeout --kill-after=10 "$limit" "$folder/bin/$t" >"$folder/stress-logs/$t.$run.log" 2>&1
      rc=$?
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      [ "$ms" -gt "$slowest" ] && slowest=$ms
      if [ $rc -ne 0 ]; then
        failures=$((failures + 1))
        [ $rc -eq 124 ] && echo "   $t run $run: hung (killed after $limit s)"
        [ $rc -ne 124 ] && echo "   $t run $run: failed ($rc), see $folder/stress-logs/$t.$run.log"
      else
        rm -f "$folder/stress-logs/$t.$run.log"
      fi
      total_runs=$((total_runs + 1))
    done
    total_failures=$((total_failures + failures))
    printf '   %-34s runs %d  failures %d  slowest %6.1f s\n' "$t" "$runs" "$failures" "$(awk -v ms="$slowest" 'BEGIN { print ms / 1000 }')"
  done
done
echo "All: $total_runs runs, $total_failures failures"
[ "$total_failures" -eq 0 ]
