#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each one on a scratch copy of its seed
# corpus and its kept crash inputs, for a number of runs or seconds, as many
# at once as the machine has cores (ORVANE_FUZZ_JOBS to choose):
#
#   tools/fuzz.sh [--runs N | --seconds S] [target...]
#
# (--runs 100000 by default; every target unless some are named). Prints the
# runs each target made. A crash, a broken invariant or an input that takes
# longer than ORVANE_FUZZ_TIMEOUT seconds (10 by default) fails the command;
# the input is kept in the build folder's fuzz-artifacts/<target>/ and belongs
# in tests/fuzz/regressions/<target>/ once the fault is mended.
# FUZZ_BUILD_DIR picks the build folder ($root/build-fuzz by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
limit=(-runs=100000)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) limit=(-runs="${2:?--runs needs a number}"); shift 2 ;;
    --seconds) limit=(-max_total_time="${2:?--seconds needs a number}"); shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/tests/fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi
for t in "${targets[@]}"; do
  [ -d "$root/tests/fuzz/corpus/$t" ] || { echo "no fuzz target named $t" >&2; exit 2; }
done

"$root/tools/deps.sh"
echo "== Building the fuzz targets in $build"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DORVANE_FUZZ=ON -DORVANE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Runs one target; its exit status lands in $scratch/<target>.status.
run_target() {
  local t="$1" corpus="$scratch/$1" artifacts="$build/fuzz-artifacts/$1"
  local log="$build/fuzz-artifacts/$1.log" status=0
  mkdir -p "$corpus" "$artifacts"
  cp "$root/tests/fuzz/corpus/$t"/* "$corpus/"
  if [ -d "$root/tests/fuzz/regressions/$t" ]; then
    cp "$root/tests/fuzz/regressions/$t"/* "$corpus/" 2>/dev/null || true
  fi
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/bin/fuzz_$t" "${limit[@]}" -timeout="${ORVANE_FUZZ_TIMEOUT:-10}" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  echo "$status" >"$scratch/$t.status"
}

# As many targets at once as the machine has cores (ORVANE_FUZZ_JOBS).
jobs="${ORVANE_FUZZ_JOBS:-$(nproc)}"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait || true

failed=()
for t in "${targets[@]}"; do
  log="$build/fuzz-artifacts/$t.log"
  status="$(cat "$scratch/$t.status" 2>/dev/null || echo "?")"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  seconds="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  if [ "$status" = 0 ]; then
    echo "$t: ${runs:-?} runs (${seconds:-?} per second), no crash"
  else
    failed+=("$t")
    echo "$t: FAILED after ${runs:-?} runs (exit status $status); the report:"
    grep -E 'invariant broken|ERROR:|SUMMARY:|Test unit written|runtime error' "$log" | sed 's/^/    /' || true
    echo "    full log: $log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
echo "All fuzz targets ran without a crash: ${targets[*]}"
