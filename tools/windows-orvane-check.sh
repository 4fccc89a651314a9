#!/usr/bin/env bash
# Unpacks the Windows zip (tools/windows.sh) into an empty folder and uses
# Orvane.exe from there under Wine, as a new user does, on a virtual display
# (Xvfb) with Qt's `windows` platform plugin and a fresh Wine prefix (no
# settings yet):
#  - the first start shows the Directory Options dialog, which is filled by
#    typing (xdotool): a game C:\Quake3\quake3.exe (the stand-in game) with
#    baseq3\maps\box.map, the stand-ins as C:\Tools\q3map2.exe and bspc.exe;
#    Save stores them in HKEY_CURRENT_USER\Software\Kestrova\Orvane;
#  - the main window lists box.map; Build runs the batch file in the batch
#    runner's console window, each line through cmd.exe, and a key is
#    pressed there at each of its pauses;
#  - the .bsp gets its three stages; `orvane --build` in a command prompt
#    builds it again, by the console twin Orvane.com;
#  - the Build progress window (opened
#    from the Logging Info frame's menu) and the main window are saved as a
#    picture.
# Fails, naming the step, when a window doesn't come within its time.
#   tools/windows-orvane-check.sh ZIP STANDIN_FOLDER PICTURE.png
# STANDIN_FOLDER holds q3map2-standin.exe, bspc-standin.exe and
# game-standin.exe (the Windows build's bin folder). The first start's
# dialog is saved beside PICTURE as <name>-first-start.png, the console
# window at the build's first pause as <name>-console.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zip="$(readlink -f "$1")"
standins="$(readlink -f "$2")"
picture="$(readlink -m "$3")"
first_start="${picture%.png}-first-start.png"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/orvane-windows-orvane.XXXXXX")"
cleanup() {
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null || true
  WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "Orvane check: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "${picture%.png}-failed.png" 2>/dev/null &&
      echo "The screen at that moment: ${picture%.png}-failed.png" >&2
  fi
  [ -f "$scratch/orvane.log" ] && cat "$scratch/orvane.log" >&2
  exit 1
}

# A virtual display, the picture tools and the typing tool.
missing=()
for pair in Xvfb:xvfb xwininfo:x11-utils import:imagemagick xdotool:xdotool; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  install=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  # A machine that never read the package lists reads them first.
  "${install[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
    { "${install[@]}" update -qq >&2 && "${install[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2; }
fi

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
folder="$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
[ -f "$folder/Orvane.exe" ] || fail "no Orvane.exe in $zip"

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 1 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1
wineserver -w
key='HKCU\Software\Kestrova\Orvane'
! wine reg query "$key" >/dev/null 2>&1 || fail "the fresh prefix already holds $key"

# The game and the tools, where a user keeps them.
drive="$WINEPREFIX/drive_c"
mkdir -p "$drive/Quake3/baseq3/maps" "$drive/Tools"
cp "$standins/game-standin.exe" "$drive/Quake3/quake3.exe"
cp "$standins/q3map2-standin.exe" "$drive/Tools/q3map2.exe"
cp "$standins/bspc-standin.exe" "$drive/Tools/bspc.exe"
cp "$root/tests/main_window/data/box.map" "$drive/Quake3/baseq3/maps/box.map"
maps="$drive/Quake3/baseq3/maps"

# The id of the top window titled exactly $1, once it shows (at most $2
# tenths of a second); empty when it doesn't.
window_titled() {
  local id=""
  for _ in $(seq 1 "$2"); do
    id="$(xwininfo -root -tree 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\".*/\1/p" | head -n 1)"
    [ -n "$id" ] && break
    sleep 0.1
  done
  printf '%s' "$id"
}
# Clicks (button $4, 1 by default) at $2,$3 inside window $1.
click_in() {
  xdotool mousemove --window "$(($1))" "$2" "$3" click "${4:-1}"
  sleep 0.5
}

# Only what the zip holds on the program's path.
(cd "$folder" && exec env -u WINEPATH WINEQT_QPA_PLATFORM=windows wine ./Orvane.exe >"$scratch/orvane.log" 2>&1) &
program_pid=$!

dialog="$(window_titled "Directory Options" 600)"
[ -n "$dialog" ] || fail "the first start showed no Directory Options dialog within a minute"
[ -n "$(window_titled Orvane 50)" ] || fail "no main window behind the first start's dialog"
sleep 2
import -window root "$scratch/first-start.png"

# A click on the dialog's caption makes it the active window; the keyboard
# focus is in its first box, the game executable. The game folder follows
# it; Tab goes on through each box and its ".." button.
click_in "$dialog" 100 8
xdotool type --delay 20 'C:\Quake3\quake3.exe'
xdotool key --delay 50 Tab Tab Tab Tab Tab
xdotool type --delay 20 'C:\Tools\q3map2.exe'
xdotool key --delay 50 Tab Tab
xdotool type --delay 20 'C:\Tools\bspc.exe'
sleep 0.5
import -window "$dialog" "$scratch/dialog-filled.png"
xdotool key alt+s
for _ in $(seq 1 100); do
  [ -z "$(window_titled "Directory Options" 1)" ] && break
  sleep 0.1
done
[ -z "$(window_titled "Directory Options" 1)" ] || fail "Save left the Directory Options dialog open"
settings="$(wine reg query "$key" 2>/dev/null | tr -d '\r')"
for value in 'GameExe *REG_SZ *C:\\Quake3\\quake3.exe' 'GameDir *REG_SZ *C:\\Quake3$' \
             'Q3Map2 *REG_SZ *C:\\Tools\\q3map2.exe' 'BSPCExe *REG_SZ *C:\\Tools\\bspc.exe'; do
  grep -q "$value" <<<"$settings" || fail "Save stored no value matching '$value' in $key: $settings"
done
echo "Orvane check: the first start showed Directory Options; Save stored the folders in $key"

# The map in the list, selected with a click on its row, then Alt+B.
main="$(window_titled Orvane 10)"
click_in "$main" 100 48
xdotool key alt+b
console="$(window_titled '[^"]*orvane-batrun.exe' 300)"
[ -n "$console" ] || fail "Build opened no console window of the batch runner within 30 s"
echo "Orvane check: Build opened the batch runner's console window"
# Its first pause: the console shows cmd.exe's "Press any key".
sleep 3
import -window "$(($console))" "$scratch/console.png"
# Each stage ends with a pause in the console: a key goes on.
for _ in $(seq 1 120); do
  [ -z "$(window_titled '[^"]*orvane-batrun.exe' 1)" ] && break
  click_in "$console" 200 100
  xdotool key space
  sleep 1
done
[ -z "$(window_titled '[^"]*orvane-batrun.exe' 1)" ] || fail "the batch runner's console window stayed open for two minutes"
[ -f "$maps/box.prt" ] || fail "the build wrote no box.prt"
marks="$(tr -d '\0' <"$maps/box.bsp" 2>/dev/null | tr '\n' ' ')"
[ "$marks" = "IBSP.BSP VIS LIGHT " ] || fail "box.bsp doesn't hold the three stages: $marks"
batch="$(tr -d '\r' <"$folder/box.bat")"
grep -q '^Pause$' <<<"$batch" || fail "the batch file box.bat has no Pause line: $batch"
grep -qF '"C:\Tools\q3map2.exe"' <<<"$batch" || fail "box.bat doesn't start C:\\Tools\\q3map2.exe: $batch"
echo "Orvane check: the build ran BSP, VIS and LIGHT through cmd.exe (box.bsp: $marks)"

# The same map built again from a command prompt there, by the console
# twin, with the folders the dialog stored.
built="$(cd "$folder" && env -u WINEPATH timeout 120 wine cmd.exe /c 'Orvane --build --full C:\Quake3\baseq3\maps\box.map' 2>&1 |
  tr -d '\r')" || fail "orvane --build in a command prompt failed: $built"
grep -q '^box: Build succeeded' <<<"$built" || fail "orvane --build in a command prompt didn't succeed: $built"
echo "Orvane check: orvane --build in a command prompt: $(grep '^box: Build succeeded' <<<"$built" | tail -n 1)"

# The Build progress window from the Logging Info frame's menu.
sleep 1
click_in "$main" 220 330 3
xdotool key p
progress="$(window_titled "Build progress" 100)"
[ -n "$progress" ] || fail "the Logging Info menu opened no Build progress window"
# Beside the main window rather than over it, and both away from the
# notification by the tray in the top left corner.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2}
    END {print x, y, x + w, y + h}'
}
# Moves window $1 to $2,$3; a window just shown may be placed again by
# Wine, so until it stays there.
move_to() {
  local x y
  for _ in $(seq 1 20); do
    xdotool windowmove "$(($1))" "$2" "$3" 2>/dev/null || true
    sleep 0.5
    read -r x y _ _ < <(geometry "$1")
    [ "$x" = "$2" ] && [ "$y" = "$3" ] && return 0
  done
  fail "window $1 doesn't stay at $2,$3 (it is at $x,$y)"
}
move_to "$progress" 500 130
move_to "$main" 20 342
sleep 2
import -window root "$scratch/both.png"
# The two windows and no more of the screen.
read -r ax ay aw ah < <(geometry "$main")
read -r bx by bw bh < <(geometry "$progress")
left=$((ax < bx ? ax : bx)); top=$((ay < by ? ay : by))
right=$((aw > bw ? aw : bw)); bottom=$((ah > bh ? ah : bh))
convert "$scratch/both.png" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
  -colors 64 -strip "$picture"
convert "$scratch/first-start.png" -trim +repage -colors 64 -strip "$first_start"
convert "$scratch/console.png" -colors 16 -strip "${picture%.png}-console.png"
echo "Orvane check: the Build progress window and the main window are in $picture, the first start in $first_start"
