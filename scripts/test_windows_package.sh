#!/usr/bin/env bash
# The Windows delivery under Wine: package_windows.sh makes the installer and the zip; the
# installer, run silently as an administrator would, puts both programs, the shortcuts and
# the uninstall entry in place; the installed vzmini-cli.exe runs; the uninstaller removes
# all of it again. Run by test_windows.sh (WINEPREFIX set, the wineserver up).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
: "${WINEPREFIX:?run by test_windows.sh}"

fail() {
  echo "FAILED: $*"
  exit 1
}

./scripts/package_windows.sh >/dev/null
version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=build-windows/package/vzmini-upgrader-$version-setup.exe
product="Velmora VZ-MINI Upgrader"
folder=$(winepath -u "C:\\Program Files\\QOVA\\$product")
desktop_link=$(winepath -u "C:\\users\\Public\\Desktop\\$product.lnk")
menu_folder=$(winepath -u "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$product")
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VZMINI-Upgrader'

echo "--- install"
timeout 120 wine "$setup" /S || fail "the installer ended with status $?"
for file in vzmini-upgrader.exe vzmini-cli.exe README.txt uninstall.exe; do
  [[ -f $folder/$file ]] || fail "not installed: $file"
done
[[ -f $desktop_link ]] || fail "no desktop shortcut"
[[ -f $menu_folder/$product.lnk ]] || fail "no Start menu entry"
wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry"
shown=$(timeout 60 wine "$folder/vzmini-cli.exe" --version 2>/dev/null | tr -d '\r')
[[ $shown == "vzmini-cli $version "* ]] || fail "the installed vzmini-cli.exe says: $shown"

echo "--- uninstall"
# The uninstaller runs on from a copy of itself in the temporary folder: its end is awaited
# by what it removes.
timeout 60 wine "$folder/uninstall.exe" /S || fail "the uninstaller ended with status $?"
# The program folder and the shortcuts go in an order of the uninstaller's own.
for _ in $(seq 300); do
  [[ -e $folder || -e $desktop_link || -e $menu_folder ]] || break
  sleep 0.1
done
[[ ! -e $folder ]] || fail "the program folder stayed: $(ls "$folder")"
[[ ! -e $desktop_link && ! -e $menu_folder ]] || fail "shortcuts stayed"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall entry stayed"
echo "ok: installed, vzmini-cli.exe $version ran, uninstalled"
