#!/usr/bin/env bash
# vzmini-upgrader.exe under Wine and Xvfb, driven by keys through xdotool, with a simulated
# handset on COM5 (as in test_windows_cli.sh): it starts with a firmware file, shows the
# battery warning and its window, About on F1, and ends on EXIT. (A whole upgrade from the
# window does not run under Wine yet: START pressed from the keyboard starts no attempt.) Run by test_windows.sh (WINEPREFIX set, the wineserver up, on the display
# Wine started with).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:?run by test_windows.sh}" "${DISPLAY:?run by test_windows.sh}"
app=$root/build-windows/app/vzmini-upgrader.exe
build=$root/build
source "$root/scripts/windows_sim_handset.sh"

# wait_window PATTERN SECONDS: the id of the first visible window whose name matches.
wait_window() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# press WINDOW KEYS...: the keys go to the window once it has the focus.
press() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.3  # each key is handled before the next: Tab moves the focus the Space then needs
  done
}

# shot NAME: the screen as build-windows/screenshots/NAME.xwd, to look at afterwards.
shot() {
  mkdir -p "$root/build-windows/screenshots"
  xwd -root -silent >"$root/build-windows/screenshots/$1.xwd" 2>/dev/null || true
}

fail() {
  echo "FAILED: $*"
  xwd -root -silent >"$root/build-windows/gui-failure.xwd" 2>/dev/null || true
  echo "--- windows on the screen:"
  xwininfo -root -tree | grep -v 'has no name' || true
  echo "--- the program's output:"
  grep -v ':fixme:' "$work/app.out" | tail -n 20 || true
  exit 1
}

profile_key='HKCU\Software\QOVA\Velmora VZ-MINI Upgrader (v1.0)'
wine reg delete "$profile_key" /f >/dev/null 2>&1 || true
make_firmware
start_sim --time-scale 0.2
import_handset
wine "$app" --time-scale 0.2 "$firmware" >"$work/app.out" 2>&1 &
app_pid=$!

echo "--- start: the battery warning"
box=$(wait_window '^Velmora VZ-MINI Upgrader$' 60) || fail "no battery warning"
shot battery-warning
press "$box" Return
window=$(wait_window '^Velmora VZ-MINI Upgrader \(v' 30) || fail "no main window"

sleep 1
shot main-window

echo "--- F1: the About box"
press "$window" F1
about=$(wait_window '^About Velmora VZ-MINI Upgrader' 30) || fail "no About box"
press "$about" Escape

echo "--- EXIT, which has the focus"
press "$window" space
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  kill "$app_pid"
  fail "the program did not end"
fi
wait "$app_pid" || fail "the program exited with $?"
stop_sim
forget_handset
echo "ok: battery warning, main window with the firmware, About, exit"
