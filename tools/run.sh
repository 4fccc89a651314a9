#!/usr/bin/env bash
# Builds and starts Orvane, or Harkpost with "tools/run.sh harkpost". Without
# a display the program runs on a virtual one, a screenshot is taken after a
# few seconds and its path is printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-orvane}"
case "$program" in
  orvane|harkpost) ;;
  *) echo "Usage: tools/run.sh [orvane|harkpost]" >&2; exit 2 ;;
esac
"$root/tools/deps.sh"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$program" = harkpost ]; then
  cmake --build "$build" -j "$(nproc)" --target harkpost q3map2-standin
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/bin/harkpost"
  fi
  exec "$root/tools/demo-harkpost.sh" "$build"
fi
cmake --build "$build" -j "$(nproc)" --target orvane q3map2-standin bspc-standin
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/bin/orvane"
fi
exec "$root/tools/demo.sh" "$build"
