#!/usr/bin/env bash
# vzmini-upgrader.exe under Wine and Xvfb, driven by keys through xdotool as a user without
# a mouse would: it starts with a firmware file, shows the battery warning, upgrades a
# simulated handset on COM5 (found through Wine's registry, as in test_windows_cli.sh) from
# START to the offer of another phone, and ends with its Exit and the question before
# closing. Run by test_windows.sh (WINEPREFIX set, the wineserver up, on the display Wine
# started with).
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

# answer BOX KEYS...: the keys to the box, then the box's end awaited (the next box of the
# same title must not be taken for it).
answer() {
  local box=$1
  press "$@"
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$box" || return 0
    sleep 0.1
  done
  fail "the box $box stayed after ${*:2}"
}

# wait_read FILE SECONDS: until FILE has been read since it was written (its access time
# passes its modification time; on a file system mounted noatime, until the time is up).
wait_read() {
  for _ in $(seq $(($2 * 10))); do
    (($(stat -c %X "$1") > $(stat -c %Y "$1"))) && return 0
    sleep 0.1
  done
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

# shot NAME [WINDOW]: the screen as build-windows/screenshots/NAME.xwd, to look at afterwards
# (a moment after the window came, so that it has been painted), and WINDOW alone as
# NAME-window.xwd (Wine's dialogs have a visual of their own, which a shot of the whole
# screen shows black without a compositor).
shot() {
  sleep 0.5
  local dir=$root/build-windows/screenshots
  mkdir -p "$dir"
  xwd -root -silent >"$dir/$1.xwd" 2>/dev/null || true
  [[ -z ${2:-} ]] || xwd -id "$2" -silent >"$dir/$1-window.xwd" 2>/dev/null || true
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

# The boxes are titled with the program's name.
box_title='^Velmora VZ-MINI Upgrader$'

profile_key='HKCU\Software\QOVA\Velmora VZ-MINI Upgrader (v1.0)'
wine reg delete "$profile_key" /f >/dev/null 2>&1 || true
make_firmware
start_sim --time-scale 0.2
import_handset
wine "$app" --time-scale 0.2 "$firmware" >"$work/app.out" 2>&1 &
app_pid=$!

echo "--- start: the battery warning"
box=$(wait_window "$box_title" 60) || fail "no battery warning"
shot battery-warning "$box"
answer "$box" Return
window=$(wait_window '^Velmora VZ-MINI Upgrader \(v' 30) || fail "no main window"

echo "--- START, the download, then the offer of another phone"
# START is enabled once the program has opened the firmware file. Tab from EXIT, which has
# the focus, comes round to START; Space presses it. (Wine's X11 driver does not turn an Alt
# pressed through XTEST into the buttons' mnemonics.)
wait_read "$work/VZM_v2.15_wine.zip" 30
press "$window" Tab space
another=$(wait_window '^  $' 120) || fail "no offer of another phone after the download"
shot upgrade-another "$another"
stop_sim
outcome=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("outcome"))' "$work/report.json")
[[ $outcome == completed ]] || fail "the handset reports: $outcome"

echo "--- Exit, and the question before closing"
# Upgrade has the focus; Tab goes to Exit.
answer "$another" Tab space
question=$(wait_window "$box_title" 10) || fail "Exit brought no question"
shot exit-question "$question"
answer "$question" Return
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program stayed after the question was answered"
status=0
wait "$app_pid" || status=$?
((status == 0)) || fail "the program ended with status $status"
forget_handset
echo "ok: battery warning, START from the keyboard, a whole upgrade (handset: $outcome), the offer of another phone, Exit"
