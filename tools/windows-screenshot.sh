#!/usr/bin/env bash
# Unpacks the Windows zip (tools/windows.sh) into an empty folder and starts
# Harkpost.exe from there under Wine, on a virtual display (Xvfb) with Qt's
# `windows` platform plugin and a fresh Wine prefix (a first start), then
# saves a picture of its window; and asks its console twin Harkpost.com for
# its version in a command prompt there. Fails when the window doesn't show
# within a minute, or the twin doesn't answer.
#   tools/windows-screenshot.sh ZIP PICTURE.png
set -euo pipefail
zip="$(readlink -f "$1")"
picture="$(readlink -m "$2")"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/orvane-windows-check.XXXXXX")"
cleanup() {
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null || true
  WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
folder="$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
[ -f "$folder/Harkpost.exe" ] || { echo "No Harkpost.exe in $zip" >&2; exit 1; }

# A display of our own: the first free number from 90.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 1 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1
# From a command prompt the console twin answers in it, with what the zip
# holds alone.
if [ -f "$folder/Harkpost.com" ]; then
  version="$(cd "$folder" && env -u WINEPATH wine cmd.exe /c "Harkpost --version" 2>/dev/null | tr -d '\r')"
  case "$version" in
    "Harkpost "*) echo "Harkpost.com in a command prompt: $version" ;;
    *) echo "Harkpost.com --version printed no version in the command prompt: $version" >&2; exit 1 ;;
  esac
fi
# Nothing of the build's folders on the program's path: only what the zip holds.
(cd "$folder" && exec env -u WINEPATH WINEQT_QPA_PLATFORM=windows wine ./Harkpost.exe >"$scratch/harkpost.log" 2>&1) &
program_pid=$!

shown=""
for _ in $(seq 1 600); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Harkpost"'; then
    shown=1
    break
  fi
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$shown" ]; then
  echo "Harkpost.exe showed no window within a minute:" >&2
  cat "$scratch/harkpost.log" >&2
  exit 1
fi
# Once it has drawn itself: the window's own picture.
window="$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Harkpost".*/\1/p' | head -n 1)"
sleep 2
import -window "$window" "$picture"
echo "Harkpost.exe started from the unpacked zip; its window is in $picture"
