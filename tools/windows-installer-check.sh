#!/usr/bin/env bash
# Runs the Windows installer (tools/windows.sh) silently under Wine in a
# fresh Wine prefix and checks what it did: every file of the zip's folder in
# the user's program folder, a Start-menu entry for each program, the entry
# in Windows' list of programs; then its uninstaller, which must take all of
# that away again but leave a file of the user's in the folder.
#   tools/windows-installer-check.sh SETUP.exe ZIP
set -euo pipefail
setup="$(readlink -f "$1")"
zip="$(readlink -f "$2")"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/orvane-installer-check.XXXXXX")"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "Installer check: $*" >&2; exit 1; }

wineboot -i >/dev/null 2>&1
wineserver -w
user="$(wine cmd.exe /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')"
home="$WINEPREFIX/drive_c/users/$user"
folder="$home/AppData/Local/Programs/Kestrova/Orvane"
menu="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orvane"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane'

wine "$setup" /S || fail "the installer failed"
wineserver -w
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
package="$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
while IFS= read -r file; do
  cmp -s "$package/$file" "$folder/$file" || fail "$file is not installed as the zip holds it"
done < <(cd "$package" && find . -type f | sed 's|^\./||')
for program in Orvane Harkpost; do
  [ -f "$package/$program.exe" ] || continue
  [ -f "$menu/$program.lnk" ] || fail "no Start-menu entry for $program"
done
[ -f "$menu/Uninstall Orvane.lnk" ] || fail "no Start-menu entry for the uninstaller"
wine reg query "$key" /v DisplayName >/dev/null 2>&1 || fail "no entry in the list of programs"

printf 'echo mine\r\n' >"$folder/box.bat"
wine "$folder/Uninstall Orvane.exe" /S || fail "the uninstaller failed"
wineserver -w
[ -f "$folder/box.bat" ] || fail "the uninstaller removed a file of the user's"
left="$(cd "$folder" && find . -type f ! -name box.bat | head -n 5)"
[ -z "$left" ] || fail "the uninstaller left: $left"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu entries"
! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstaller left the entry in the list of programs"
echo "Installer check: installs every file with its Start-menu entries, and uninstalls them leaving the user's files"
