#!/usr/bin/env bash
# What the Windows build needs, made ready: the mingw-w64 cross compilers (the
# posix thread model), Wine, CMake, Ninja, Qt's host tools and GoogleTest's
# sources through apt-get when missing; Qt 6 for Windows; a Wine prefix.
#
# Qt for Windows is, in this order: the folder ORVANE_QT_WINDOWS names (taken
# as it is); the archive qt6.4.2-windows-x64.tar.xz in ../shared/toolchains/
# beside the repository (or beside the main checkout of a git worktree;
# ORVANE_QT_WINDOWS_ARCHIVE names another archive), unpacked
# into the cache; else Qt built from Debian's source of qt6-base into the
# cache (about 14 minutes on two cores; it needs deb-src lines in apt's
# sources). The cache is ${XDG_CACHE_HOME:-~/.cache}/orvane/ (ORVANE_CACHE
# names another); nothing is written into the work tree or ../shared.
#
# Sourced, it exports ORVANE_QT_WINDOWS_DIR (the Qt folder; its bin/qt-cmake
# configures the project), WINEPREFIX and WINEDEBUG=-all. Run, it prints
# them as NAME=value lines. When no Qt for Windows can be had it says why in
# one line on stderr and ends with status 3 (other failures: 1).
# ORVANE_WINDOWS_NO_QT_BUILD=1 stops short of building Qt from source (the
# test stage's quick check uses it).

orvane_windows_env_main() {
  local root cache qt_archive packages missing p sudo lock_fd
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  cache="${ORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane}"
  qt_archive="${ORVANE_QT_WINDOWS_ARCHIVE:-$root/../shared/toolchains/qt6.4.2-windows-x64.tar.xz}"
  if [ -z "${ORVANE_QT_WINDOWS_ARCHIVE:-}" ] && [ ! -f "$qt_archive" ]; then
    # A git worktree elsewhere: ../shared beside the main checkout.
    local common
    common="$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)"
    if [ -n "$common" ] && [ -f "$(dirname "$common")/../shared/toolchains/qt6.4.2-windows-x64.tar.xz" ]; then
      qt_archive="$(cd "$(dirname "$common")/../shared/toolchains" && pwd)/qt6.4.2-windows-x64.tar.xz"
    fi
  fi

  packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine cmake ninja-build
            qt6-base-dev-tools googletest)
  missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 || return 1
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      --no-install-recommends "${missing[@]}" >&2 || return 1
  fi
  # The posix thread model, for std::thread and std::mutex.
  local tool
  for tool in gcc g++; do
    if [ "$(readlink -f "/usr/bin/x86_64-w64-mingw32-$tool")" != "/usr/bin/x86_64-w64-mingw32-$tool-posix" ]; then
      $sudo update-alternatives --set "x86_64-w64-mingw32-$tool" "/usr/bin/x86_64-w64-mingw32-$tool-posix" >&2 || return 1
    fi
  done

  mkdir -p "$cache" || return 1
  # One setup at a time: two builds starting together share the cache.
  exec {lock_fd}>"$cache/.lock" || return 1
  flock "$lock_fd"

  local qt="" status=0
  if [ -n "${ORVANE_QT_WINDOWS:-}" ]; then
    if [ ! -x "$ORVANE_QT_WINDOWS/bin/qt-cmake" ]; then
      echo "ORVANE_QT_WINDOWS=$ORVANE_QT_WINDOWS holds no bin/qt-cmake" >&2
      status=1
    else
      qt="$(cd "$ORVANE_QT_WINDOWS" && pwd)"
    fi
  elif [ -f "$qt_archive" ]; then
    qt="$cache/$(basename "$qt_archive" .tar.xz)"
    # The stamp names the archive it came from, so a changed archive is
    # unpacked again.
    local stamp
    stamp="$(stat -c '%s %Y' "$qt_archive") $qt_archive"
    if [ ! -x "$qt/bin/qt-cmake" ] || [ "$(cat "$qt/.orvane-source" 2>/dev/null)" != "$stamp" ]; then
      echo "Unpacking $qt_archive into $cache" >&2
      local scratch
      scratch="$(mktemp -d "$cache/unpack.XXXXXX")" || status=1
      if [ $status -eq 0 ] && tar -xJf "$qt_archive" -C "$scratch" && [ -x "$scratch/$(basename "$qt")/bin/qt-cmake" ]; then
        printf '%s\n' "$stamp" >"$scratch/$(basename "$qt")/.orvane-source"
        rm -rf "$qt"
        mv "$scratch/$(basename "$qt")" "$qt"
      else
        echo "Can't unpack $qt_archive (no bin/qt-cmake in it)" >&2
        status=1
      fi
      rm -rf "$scratch"
    fi
  else
    qt="$cache/qt6.4.2-windows-x64-built"
    if [ ! -x "$qt/bin/qt-cmake" ]; then
      if [ "${ORVANE_WINDOWS_NO_QT_BUILD:-0}" = 1 ]; then
        echo "No Qt for Windows: neither ORVANE_QT_WINDOWS nor $qt_archive, and no copy built in $cache yet" >&2
        status=3
      else
        orvane_windows_build_qt "$root" "$cache" "$qt" || status=$?
      fi
    fi
  fi

  if [ $status -eq 0 ]; then
    export WINEPREFIX="${WINEPREFIX:-$cache/wine-prefix}"
    export WINEDEBUG=-all
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "Making the Wine prefix $WINEPREFIX" >&2
      wineboot -i >/dev/null 2>&1 || { echo "wineboot -i failed for $WINEPREFIX" >&2; status=1; }
      wineserver -w 2>/dev/null || true
    fi
  fi
  flock -u "$lock_fd"
  exec {lock_fd}>&-
  [ $status -eq 0 ] || return $status
  export ORVANE_QT_WINDOWS_DIR="$qt"
}

# Qt 6.4.2 qtbase for 64-bit Windows from Debian's source, cross-built with
# Debian's host moc/rcc/uic and installed into $3.
orvane_windows_build_qt() {
  local root="$1" cache="$2" dest="$3" work
  # The source comes through apt, which needs deb-src lines in its sources.
  if ! apt-get source --print-uris -qq qt6-base >/dev/null 2>&1; then
    echo "No Qt for Windows: no ORVANE_QT_WINDOWS, no archive qt6.4.2-windows-x64.tar.xz in ../shared/toolchains," \
         "and apt can't fetch the qt6-base source to build one (no deb-src lines)" >&2
    return 3
  fi
  work="$cache/qt-source-build"
  rm -rf "$work" && mkdir -p "$work" || return 1
  echo "Building Qt for Windows from Debian's qt6-base source in $work (about 14 minutes on two cores)" >&2
  (cd "$work" && apt-get source -qq qt6-base >&2) || return 1
  local src
  src="$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)"
  [ -n "$src" ] || { echo "No qt6-base source folder in $work" >&2; return 1; }
  local toolchain="$root/cmake/mingw-w64-x86_64.cmake" off=() feature
  for feature in pkg_config sql xml dbus printsupport opengl dynamicgl vulkan tabletevent androiddeployqt zstd \
                 openssl system_zlib system_pcre2 system_harfbuzz system_freetype system_png system_jpeg \
                 system_doubleconversion system_libb2 system_textmarkdownreader; do
    off+=("-DFEATURE_$feature=OFF")
  done
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$dest.partial" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${off[@]}" >&2 || return 1
  cmake --build "$work/build" -j "${ORVANE_JOBS:-$(nproc)}" >&2 || return 1
  rm -rf "$dest.partial"
  cmake --install "$work/build" >&2 || return 1
  # Relocatable: qt-cmake loads the toolchain file from beside Qt's own
  # CMake packages rather than from the work tree.
  cp "$toolchain" "$dest.partial/lib/cmake/mingw-w64-x86_64.cmake" || return 1
  sed -i 's|^set(__qt_initially_configured_toolchain_file .*|set(__qt_initially_configured_toolchain_file "${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-x86_64.cmake")|' \
    "$dest.partial/lib/cmake/Qt6/qt.toolchain.cmake" || return 1
  find "$dest.partial" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-debug {} + || return 1
  rm -rf "$dest" && mv "$dest.partial" "$dest" && rm -rf "$work"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  status=0
  orvane_windows_env_main || status=$?
  [ $status -eq 0 ] || exit $status
  printf 'ORVANE_QT_WINDOWS_DIR=%s\nWINEPREFIX=%s\nWINEDEBUG=%s\n' "$ORVANE_QT_WINDOWS_DIR" "$WINEPREFIX" "$WINEDEBUG"
else
  orvane_windows_env_main
fi
