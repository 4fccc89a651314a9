#!/usr/bin/env bash
# Checks an installation made from a build folder: installs into a scratch
# prefix, compares the file list, validates the .desktop files, starts the
# installed Orvane offscreen with a fresh settings folder and checks that it
# fills the user's folder and writes a batch file there, and makes the
# Debian package.
# Usage: tools/check-install.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/harkpost
bin/orvane
bin/orvane-batrun
share/applications/harkpost.desktop
share/applications/orvane.desktop"
for program in harkpost orvane; do
  for size in 16 24 32 48 64 128 256; do
    expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/$program.png"
  done
  expected+=$'\n'"share/icons/hicolor/scalable/apps/$program.svg"
done
expected+=$'\n'"share/orvane/custombat.bdf"$'\n'"share/orvane/orvane.bdf"$'\n'"share/orvane/suparsecrat.bdf"
expected+=$'\n'"share/orvane/profiles.bdf"
actual="$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  echo "The installed files differ from the expected list:" >&2
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
  exit 1
fi

desktop-file-validate "$prefix/share/applications/orvane.desktop" "$prefix/share/applications/harkpost.desktop"

# The installed program on a fresh settings folder.
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/Kestrova" "$scratch/game/baseq3/maps"
cp "$root/tests/buildscript/data/box.map" "$scratch/game/baseq3/maps/box.map"
printf 'GameDir=%s\nQ3Map2=/usr/bin/q3map2\n' "$scratch/game" > "$XDG_CONFIG_HOME/Kestrova/Orvane.conf"
"$prefix/bin/orvane" --version
written="$("$prefix/bin/orvane" --write-batch "$scratch/game/baseq3/maps/box.map" 2>/dev/null)"
user="$XDG_DATA_HOME/Kestrova/Orvane"
[ "$written" = "$user/box.bat" ] || { echo "batch file written to '$written', not into $user" >&2; exit 1; }
for f in orvane.bdf custombat.bdf suparsecrat.bdf profiles.bdf box.bat; do
  [ -s "$user/$f" ] || { echo "$user/$f is missing" >&2; exit 1; }
done
grep -q -- '-vis "'"$scratch"'/game/baseq3/maps/box.map"' "$user/box.bat" ||
  { echo "unexpected batch file:" >&2; cat "$user/box.bat" >&2; exit 1; }
[ ! -e "$prefix/bin/box.bat" ] || { echo "the batch file landed in the program folder" >&2; exit 1; }
"$prefix/bin/harkpost" --version

# The Debian package, with its dependencies declared.
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/orvane_*.deb | head -n 1)"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6network6 libc6; do
  grep -q "$lib" <<<"$depends" || { echo "$deb does not declare $lib: $depends" >&2; exit 1; }
done
echo "Installation checked: $(wc -l <<<"$actual") files, batch file in $user, package $(basename "$deb")"
