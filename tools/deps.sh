#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# When another program holds the package manager's lock, waits for it (at most
# ORVANE_APT_WAIT seconds, 600 by default) instead of failing at once.
set -euo pipefail
packages=(build-essential cmake qt6-base-dev libgtest-dev googletest libgmock-dev
          xvfb xauth x11-apps imagemagick fonts-wine xterm desktop-file-utils dpkg-dev dbus-daemon
          clang-14 libclang-rt-14-dev lld libzip-dev pkg-config)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
wait_limit=${ORVANE_APT_WAIT:-600}
deadline=$((SECONDS + wait_limit))

# Runs apt-get with the given arguments; while it fails because another
# program holds the lock, waits and tries again until the deadline.
apt_get() {
  local out status told=""
  while :; do
    status=0
    out=$($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=30 "$@" 2>&1) || status=$?
    if [ $status -eq 0 ]; then
      [ -z "$out" ] || printf '%s\n' "$out"
      return 0
    fi
    if ! grep -qiE 'could not get lock|unable to acquire the dpkg|unable to lock' <<<"$out"; then
      printf '%s\n' "$out" >&2
      return $status
    fi
    if [ $SECONDS -ge $deadline ]; then
      printf '%s\n' "$out" >&2
      echo "The package manager stayed locked by another program for ${wait_limit} s." \
           "Wait for that program to finish (or raise ORVANE_APT_WAIT) and run this command again." >&2
      return $status
    fi
    if [ -z "$told" ]; then
      echo "Another program is using the package manager; waiting for it (at most ${wait_limit} s)..."
      told=1
    fi
    sleep 5
  done
}

echo "Installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
