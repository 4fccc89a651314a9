#!/usr/bin/env bash
# Shows Harkpost without a display: starts it on a virtual X display,
# listening on a free port, lets the stand-in compiler send it one run's
# feedback, takes a screenshot and prints where it is saved.
# Usage: tools/demo-harkpost.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="$build/demo-harkpost"
mkdir -p "$demo/config/Kestrova" "$demo/maps"
cp "$root/tests/buildscript/data/box.map" "$demo/maps/box.map"
export XDG_CONFIG_HOME="$demo/config"

# The first port from Harkpost's default on that nobody listens on.
port=14685
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
  port=$((port + 1))
done
rm -f "$demo/listen.log"
{
  echo "Port=$port"
  echo "ListenOnStart=1"
  echo "LogFile=$demo/listen.log"
} > "$XDG_CONFIG_HOME/Kestrova/Harkpost.conf"

shot="$build/harkpost-screenshot.png"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1/bin/harkpost" & pid=$!
  sleep 2
  "$1/bin/q3map2-standin" -meta -connect "127.0.0.1:$2" "$3/maps/box.map" >/dev/null || true
  sleep 2
  import -window root "$4" || xwd -root -silent | convert xwd:- "$4"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
' _ "$build" "$port" "$demo" "$shot"
echo "Harkpost ran on a virtual display, listening on port $port; the stand-in compiler sent it one run."
echo "Log: $demo/listen.log"
echo "Screenshot saved to: $shot"
