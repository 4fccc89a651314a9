#!/usr/bin/env bash
# Shows Orvane without a display: starts it on a virtual X display with a
# small demo game folder, takes a screenshot and prints where it is saved.
# Usage: tools/demo.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="$build/demo"
mkdir -p "$demo/config" "$demo/game/baseq3/maps"
cp "$root/tests/main_window/data/box.map" "$demo/game/baseq3/maps/box.map" 2>/dev/null || true
[ -f "$demo/game/quake3" ] || { printf '#!/bin/sh\necho "quake3 $*"\n' > "$demo/game/quake3"; chmod +x "$demo/game/quake3"; }
export XDG_CONFIG_HOME="$demo/config"
conf="$XDG_CONFIG_HOME/Kestrova/Orvane.conf"
if [ ! -f "$conf" ]; then
  mkdir -p "$(dirname "$conf")"
  q3map2="$build/bin/q3map2-standin"; [ -x "$q3map2" ] || q3map2="$demo/game/quake3"
  bspc="$build/bin/bspc-standin"; [ -x "$bspc" ] || bspc=""
  {
    echo "GameExe=$demo/game/quake3"
    echo "GameDir=$demo/game"
    echo "Q3Map2=$q3map2"
    echo "BSPCExe=$bspc"
  } > "$conf"
fi
shot="$build/orvane-screenshot.png"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1/bin/orvane" & pid=$!
  sleep 4
  import -window root "$2" || xwd -root -silent | convert xwd:- "$2"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
' _ "$build" "$shot"
echo "Orvane ran on a virtual display; screenshot saved to: $shot"
