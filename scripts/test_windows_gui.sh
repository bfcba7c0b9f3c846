#!/usr/bin/env bash
# vzmini-upgrader.exe under Wine and Xvfb, driven by keys through xdotool as a user without
# a mouse would: it starts with a firmware file, shows the battery warning, and upgrades a
# simulated handset on COM5 (found through Wine's registry, as in test_windows_cli.sh) from
# START to the end of the download. Run by test_windows.sh (WINEPREFIX set, the wineserver
# up, on the display Wine started with).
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

# answer BOX KEY: the key to the box, then the box's end awaited (the next box of the same
# title must not be taken for it).
answer() {
  press "$1" "$2"
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  fail "the box $1 stayed after $2"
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
shot battery-warning
answer "$box" Return
window=$(wait_window '^Velmora VZ-MINI Upgrader \(v' 30) || fail "no main window"

echo "--- START: the question before the download"
# Tab from EXIT, which has the focus, comes round to START; Space presses it. (Wine's X11
# driver does not turn an Alt pressed through XTEST into the buttons' mnemonics.) START
# waits for the firmware file to be open: pressed again until the question comes.
question=""
for _ in 1 2 3 4 5 6; do
  press "$window" Tab space
  question=$(wait_window "$box_title" 10) && break
done
[[ -n $question ]] || fail "START brought no question"
shot question
answer "$question" Return

echo "--- the download"
for _ in $(seq 2400); do
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
stop_sim
outcome=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("outcome"))' "$work/report.json")
[[ $outcome == completed ]] || fail "the handset reports: $outcome"
shot upgrade-completed
# What follows the end of the download (the completion box, the offer of another phone,
# EXIT) is not driven under Wine yet: there the program's windows go away shortly after the
# handset has restarted (see the README); the program is ended here.
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
forget_handset
echo "ok: battery warning, START from the keyboard, the question, a whole download (handset: $outcome)"
