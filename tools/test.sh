#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (Debug otherwise) that runs
# every test, where any report fails the run, then checks the core tests for
# leaks; the programs, stand-ins and benchmarks in the optimised build type
# that tools/run.sh builds (compiled, so their warnings count too, then
# installed into a scratch folder and checked, see tools/check-install.sh);
# then every fuzz target for 20 seconds (tools/fuzz.sh), where a crash fails
# the run. Where the real Q3Map2, BSPC and OpenArena server are at hand
# (ORVANE_PEERS names their folder, else ../shared/peers beside the
# repository), the "real" stage runs the tests labelled "real" against
# copies of them (without them it says so in one line and goes on).
# The "windows" stage cross-builds the portable cores for Windows in
# build-windows-test/ and runs their tests under Wine (tools/windows-env.sh
# installs what it needs; without a Qt for Windows it says so in one line and
# goes on).
# ORVANE_TEST_STAGES picks stages ("sanitize real release windows fuzz" by default;
# "debug" runs every test in a plain Debug build, which
# tools/stress-widget-tests.sh uses too).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/deps.sh"
peers="${ORVANE_PEERS:-$root/../shared/peers}"
have_peers() { [ -x "$peers/bin/q3map2" ] && [ -x "$peers/bin/mbspc" ] && [ -x "$peers/setup.sh" ]; }
stages="${ORVANE_TEST_STAGES:-sanitize real release windows fuzz}"
build="${BUILD_DIR:-$root/build-test}"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

skipped=""

configure_and_build() { # folder, cmake options... [-- build options...]
  local dir="$1"; shift
  local options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -eq 0 ] || shift
  cmake -S "$root" -B "$dir" -DORVANE_WERROR=ON "${options[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "$@"
}

for stage in $stages; do
  case "$stage" in
    debug)
      echo "== Debug build and tests"
      configure_and_build "$build" -DCMAKE_BUILD_TYPE=Debug
      # The tests with the real tools run in the "real" stage.
      (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300 -LE real)
      ;;
    release)
      # What users build optimised: the programs, the stand-ins the demo runs
      # and the benchmarks; the tests run in the sanitizer build.
      echo "== RelWithDebInfo build of the programs and benchmarks (the run command's build type)"
      configure_and_build "$build-rel" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- \
        --target orvane harkpost orvane-batrun q3map2-standin bspc-standin terminal-standin benchmarks
      echo "== Installation and Debian package"
      "$root/tools/check-install.sh" "$build-rel"
      ;;
    sanitize)
      echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
      configure_and_build "$build-asan" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON
      # Qt's own libraries are not instrumented and keep caches until exit,
      # so leaks are checked below on the plain C++ tests only.
      (cd "$build-asan" &&
        ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure -j "$jobs" --timeout 600 -LE real)
      echo "== Leak check of the socket, feedback, build log listener, build progress and Harkpost core tests"
      for t in test_net_tables test_net_support test_net_csocket test_net_drain test_feedback test_frame_reader test_progress_reader \
               test_logging_core test_build_log_listener test_harkpost_core \
               test_report_channel test_build_progress test_stage_history test_live_log test_build_run \
               test_standin_streams test_console_output test_last_problems test_output_notes; do
        ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1 \
          "$build-asan/bin/$t" --gtest_brief=1 >/dev/null
      done
      ;;
    real)
      if ! have_peers; then
        echo "== Real tools: skipped, no Q3Map2, BSPC and setup.sh in $peers (ORVANE_PEERS names their folder)"
        skipped="$skipped real"
        continue
      fi
      echo "== The real Q3Map2, BSPC and OpenArena server (from $peers)"
      # Copies in a scratch folder: the tools' folder is never written to.
      scratch="$(mktemp -d "${TMPDIR:-/tmp}/orvane-real.XXXXXX")"
      trap 'rm -rf "$scratch"' EXIT
      mkdir -p "$scratch/bin"
      cp "$peers/bin/q3map2" "$peers/bin/mbspc" "$scratch/bin/"
      # (BSPC writes bspc.log into the folder it runs in, the setup's too.)
      (cd "$scratch" && "$peers/setup.sh" "$scratch/game")
      # The build the other stages made serves (the sanitizer's, else the
      # plain Debug one); a plain Debug build is made only when there is none.
      if [ -f "$build-asan/CMakeCache.txt" ]; then
        real_build="$build-asan"
      else
        real_build="$build"
        [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
      fi
      cmake --build "$real_build" -j "$jobs" --target real_tests
      (cd "$real_build" &&
        ORVANE_REAL_TOOLS="$scratch" \
        ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure -j "$jobs" --timeout 600 -L real)
      rm -rf "$scratch"
      trap - EXIT
      ;;
    windows)
      # The Windows build of the portable cores and their suites, run under
      # Wine (tools/windows-env.sh finds Qt for Windows and the Wine prefix).
      win_log="$(mktemp "${TMPDIR:-/tmp}/orvane-windows-env.XXXXXX")"
      win_status=0
      win_env="$("$root/tools/windows-env.sh" 2>"$win_log")" || win_status=$?
      if [ $win_status -eq 3 ]; then
        echo "== Windows build: skipped, $(tail -n 1 "$win_log")"
        rm -f "$win_log"
        skipped="$skipped windows"
        continue
      fi
      cat "$win_log" >&2
      rm -f "$win_log"
      [ $win_status -eq 0 ] || exit $win_status
      while IFS= read -r line; do
        case "$line" in ORVANE_QT_WINDOWS_DIR=*|WINEPREFIX=*|WINEDEBUG=*) export "${line?}" ;; esac
      done <<<"$win_env"
      echo "== Windows build (Qt for Windows in $ORVANE_QT_WINDOWS_DIR) and its tests under Wine"
      win_build="${WINDOWS_BUILD_DIR:-$root/build-windows-test}"
      "$ORVANE_QT_WINDOWS_DIR/bin/qt-cmake" -S "$root" -B "$win_build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug -DORVANE_WERROR=ON >/dev/null
      cmake --build "$win_build" -j "$jobs"
      (cd "$win_build" && ctest --output-on-failure -j "$jobs" --timeout 300)
      ;;
    fuzz)
      echo "== Fuzz targets, 20 seconds each"
      FUZZ_BUILD_DIR="$build-fuzz" "$root/tools/fuzz.sh" --seconds 20
      ;;
    *) echo "unknown stage: $stage" >&2; exit 2 ;;
  esac
done
if [ -n "$skipped" ]; then
  echo "All stages passed: $stages (skipped:$skipped)"
else
  echo "All stages passed: $stages"
fi
