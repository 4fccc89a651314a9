#!/usr/bin/env bash
# Builds and starts Orvane. Without a display it runs on a virtual one,
# takes a screenshot after a few seconds and prints where it is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/deps.sh"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvane q3map2-standin bspc-standin
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/bin/orvane"
fi
exec "$root/tools/demo.sh" "$build"
