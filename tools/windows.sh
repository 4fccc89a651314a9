#!/usr/bin/env bash
# Builds Orvane and Harkpost for 64-bit Windows and packs them into a zip.
#
# Installs what the build needs when it is missing (tools/windows-env.sh:
# mingw-w64, Wine, CMake, Ninja, Qt's host tools, a Qt 6 for Windows), builds
# the programs (Release) in build-windows/ (WINDOWS_BUILD_DIR names another
# folder) and packs build-windows/Orvane-<version>-windows-x64.zip: the
# programs, the Qt DLLs and plugins they load (the windows and offscreen
# platforms, the Windows style), the compiler's runtime DLLs those DLLs need,
# the .bdf definition files, a qt.conf and README.txt. Unpacked into any
# folder, it runs from there. Programs that don't link in this tree yet are
# named, and the zip holds the others.
#
# Where makensis can be had (Debian's nsis, installed when missing), it also
# makes build-windows/Orvane-<version>-windows-x64-setup.exe: an installer
# for the current user (no administrator rights) into
# %LOCALAPPDATA%\Programs\Kestrova\Orvane, with Start-menu entries and an
# uninstaller (data/windows/orvane.nsi).
#
# ORVANE_WINDOWS_CHECK=1 also unpacks the zip into an empty folder and starts
# Harkpost.exe from there under Wine on a virtual display (Xvfb) with the
# `windows` platform plugin, and saves a picture of its window as
# build-windows/harkpost-windows.png; then starts Orvane.exe there for the
# first time, fills its Directory Options dialog and builds a map with the
# stand-in compiler through cmd.exe (tools/windows-orvane-check.sh, which
# saves build-windows/orvane-windows.png); then it runs the installer and its
# uninstaller under Wine and checks what they did
# (tools/windows-installer-check.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${ORVANE_JOBS:-$(nproc)}"

# shellcheck source=windows-env.sh
source "$root/tools/windows-env.sh"

"$ORVANE_QT_WINDOWS_DIR/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target windows-programs

version="$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="Orvane-$version-windows-x64"
stage="$build/$name"
zip="$build/$name.zip"
rm -rf "$stage" "$zip" "$build/$name-setup.exe"

bin="$build/bin"
programs=()
for program in Orvane.exe Harkpost.exe orvane-batrun.exe; do
  if [ -f "$bin/$program" ]; then
    programs+=("$program")
  else
    echo "Not in the zip: $program (it doesn't link for Windows in this tree yet)" >&2
  fi
done
# The console twins of the two programs, for the command prompt.
consoles=()
for program in Orvane.com Harkpost.com; do
  [ -f "$bin/$program" ] && consoles+=("$program")
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "No program links for Windows yet; no zip made" >&2
  exit 1
fi
mkdir -p "$stage"
for program in "${programs[@]}" "${consoles[@]}"; do
  cp "$bin/$program" "$stage/"
done
cp "$bin"/*.bdf "$stage/"

# Plugins Qt loads at run time, in their folders beside the programs: the
# windows platform, the offscreen one (for running without a desktop), and
# the native Windows style. The programs draw their icons from PNG files
# built into them, which Qt reads without an image format plugin.
qt="$ORVANE_QT_WINDOWS_DIR"
for plugin in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll; do
  mkdir -p "$stage/$(dirname "$plugin")"
  cp "$qt/plugins/$plugin" "$stage/$plugin"
done

# Every DLL the programs and plugins import that isn't part of Windows:
# Qt's own and the compiler's runtime, followed through what they import.
runtime_dirs=("$qt/bin")
for runtime in libstdc++-6.dll libwinpthread-1.dll; do
  found="$(x86_64-w64-mingw32-g++ -print-file-name="$runtime")"
  [ -f "$found" ] && runtime_dirs+=("$(dirname "$(readlink -f "$found")")")
done
imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: \(.*\)$/\1/p'
}
queue=()
while IFS= read -r -d '' file; do queue+=("$file"); done < <(find "$stage" \( -name '*.exe' -o -name '*.com' -o -name '*.dll' \) -print0)
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while IFS= read -r dll; do
    key="${dll,,}"
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for dir in "${runtime_dirs[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$stage/$dll"
        # The compiler's runtime comes with its debug information, ten times
        # its size (--strip-unneeded would break it).
        case "$dir" in "$qt/bin") ;; *) x86_64-w64-mingw32-strip --strip-debug "$stage/$dll" ;; esac
        queue+=("$stage/$dll")
        break
      fi
    done
  done < <(imports "$file")
done

# Every import left is Windows' own: an API set (api-ms-win-*, which the
# system's loader maps) or a DLL of the system folder (Wine's prefix holds
# its own copy of each).
system32="$WINEPREFIX/drive_c/windows/system32"
unresolved=()
while IFS= read -r -d '' file; do
  while IFS= read -r dll; do
    case "${dll,,}" in api-ms-win-*|ext-ms-win-*) continue ;; esac
    [ -n "$(find "$stage" -maxdepth 2 -iname "$dll" -print -quit)" ] && continue
    [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
    unresolved+=("${file#"$stage"/}: $dll")
  done < <(imports "$file")
done < <(find "$stage" \( -name '*.exe' -o -name '*.com' -o -name '*.dll' \) -print0)
if [ ${#unresolved[@]} -gt 0 ]; then
  printf 'Not in the zip nor in Windows: %s\n' "${unresolved[@]}" >&2
  exit 1
fi

# Plugins are found beside the programs wherever the folder is unpacked.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\n' >"$stage/qt.conf"
sed 's/$/\r/' "$root/data/windows/README.txt" | sed "s/@VERSION@/$version/g" >"$stage/README.txt"

(cd "$build" && cmake -E tar cf "$zip" --format=zip "$name")
echo "Packed $zip: ${programs[*]}"

# The installer, where makensis (Debian: nsis) is at hand or can be had:
# build-windows/Orvane-<version>-windows-x64-setup.exe.
if ! command -v makensis >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    nsis >&2 || echo "No installer: nsis can't be installed (the zip is made)" >&2
fi
setup="$build/$name-setup.exe"
rm -f "$setup"
if command -v makensis >/dev/null 2>&1; then
  lists="$build/nsis-lists"
  rm -rf "$lists" && mkdir -p "$lists"
  # Windows paths inside the package, folders before their files.
  (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort) >"$lists/folders"
  (cd "$stage" && find . -type f | sed 's|^\./||' | sort) >"$lists/files"
  {
    printf 'SetOutPath "$INSTDIR"\n'
    find "$stage" -maxdepth 1 -type f | sort | sed 's/^.*$/File "&"/'
    while IFS= read -r dir; do
      printf 'SetOutPath "$INSTDIR\\%s"\n' "${dir//\//\\}"
      find "$stage/$dir" -maxdepth 1 -type f | sort | sed 's/^.*$/File "&"/'
    done <"$lists/folders"
  } >"$lists/files.nsh"
  {
    sed 's|/|\\|g; s|^\(.*\)$|Delete "$INSTDIR\\\1"|' "$lists/files"
    sort -r "$lists/folders" | sed 's|/|\\|g; s|^\(.*\)$|RMDir "$INSTDIR\\\1"|'
  } >"$lists/removal.nsh"
  for program in "${programs[@]}"; do
    [ "$program" = orvane-batrun.exe ] && continue
    printf 'CreateShortcut "$SMPROGRAMS\\Orvane\\%s.lnk" "$INSTDIR\\%s"\n' "${program%.exe}" "$program"
  done >"$lists/shortcuts.nsh"
  makensis -V2 "-DVERSION=$version" "-DSOURCE=$stage" "-DLISTS=$lists" "-DOUTFILE=$setup" \
    "$root/data/windows/orvane.nsi" >&2
  echo "Made the installer $setup"
fi

if [ "${ORVANE_WINDOWS_CHECK:-0}" = 1 ]; then
  "$root/tools/windows-screenshot.sh" "$zip" "$build/harkpost-windows.png"
  # Orvane from the zip: the first start, Directory Options, a Build with
  # the stand-in compiler through cmd.exe.
  cmake --build "$build" -j "$jobs" --target q3map2-standin bspc-standin game-standin
  "$root/tools/windows-orvane-check.sh" "$zip" "$build/bin" "$build/orvane-windows.png"
  if [ -f "$setup" ]; then
    "$root/tools/windows-installer-check.sh" "$setup" "$zip"
  fi
fi
