#!/usr/bin/env bash
# Builds the Windows programs (preset "windows": MinGW-w64, build-windows/) and tests them
# under Wine, in parts:
#   unit    the unit tests of the layers that build for Windows (ctest through wine);
#   serial  the serial device's own tests on a COM port that Wine maps to a pseudo-terminal
#           (test_windows_serial.sh);
#   cli     vzmini-cli.exe upgrading vzmini-sim (the Linux build's) end to end, the handset
#           found through Wine's registry as on Windows: a whole upgrade, a reset during the
#           download switch, a pulled cable (test_windows_cli.sh);
#   station vzmini-cli.exe --all and --watch with three simulated handsets: all upgraded, one
#           cable pulled, two interrupts, the station's process killed, a handset plugged in
#           while it watches (test_windows_station.sh);
#   gui     vzmini-upgrader.exe under Xvfb: start, battery warning, a whole upgrade, Exit
#           (test_windows_gui.sh);
#   package the installer made, installed, run and uninstalled (test_windows_package.sh).
# Arguments name the parts (default: all six). Wine runs in a prefix of its own
# (build-windows/wine), with one wineserver kept up for the whole run (wineserver -p).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

parts=("$@")
((${#parts[@]} > 0)) || parts=(unit serial cli station gui package)
# Wine's desktop process, started with the first program, keeps the display it found: the
# whole run is under one X server when the window is tested.
if [[ " ${parts[*]} " == *" gui "* && -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -ardelay 30000 -noreset" "$0" "${parts[@]}"
fi

VZ_WINDOWS_DEPS=$(./scripts/setup_windows.sh --gui | tail -n 1)
export VZ_WINDOWS_DEPS

took() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
echo "=== windows: configure, build ==="
start=$SECONDS
cmake --preset windows >/dev/null
nice -n 10 cmake --build --preset windows -j2
echo "=== windows build: $(took $((SECONDS - start)))"

export WINEPREFIX=$root/build-windows/wine
export WINEARCH=win64 WINEDEBUG=-all
# No Mono and no Gecko: the programs need neither, and their installers would ask. No menu
# builder: the shortcuts that the installer makes stay inside the prefix.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "=== wine: a new prefix ==="
  start=$SECONDS
  wineboot --init >/dev/null 2>&1
  wineserver -w
  echo "=== wine prefix: $(took $((SECONDS - start)))"
fi
# Its messages (an object dump when it ends with programs still around) go to a file.
wineserver -p >"$root/build-windows/wineserver.log" 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first program in a new prefix starts Wine's services, which on a busy machine takes
# longer than ctest gives a test program to list its tests: started here, without a limit.
wine reg query 'HKCU\Software' >/dev/null 2>&1 || true

for part in "${parts[@]}"; do
  start=$SECONDS
  case $part in
    unit)
      echo "=== windows unit tests under wine ==="
      # Now and then Wine ends a test program at once without output, or keeps one that has
      # finished from exiting; the preset runs such a test again (up to three times).
      ctest --preset windows
      ;;
    serial)
      echo "=== the serial device on a Wine COM port ==="
      ./scripts/test_windows_serial.sh
      ;;
    cli)
      echo "=== vzmini-cli.exe upgrades a simulated handset ==="
      ./scripts/test_windows_cli.sh
      ;;
    station)
      echo "=== vzmini-cli.exe --all and --watch upgrade three simulated handsets ==="
      ./scripts/test_windows_station.sh
      ;;
    gui)
      echo "=== vzmini-upgrader.exe under Xvfb ==="
      ./scripts/test_windows_gui.sh
      ;;
    package)
      echo "=== the installer ==="
      ./scripts/test_windows_package.sh
      ;;
    *) echo "unknown part: $part" >&2; exit 2 ;;
  esac
  echo "=== windows $part: passed in $(took $((SECONDS - start)))"
done
echo "Windows tests passed."
