#!/usr/bin/env bash
# vzmini-upgrader.exe under Wine and Xvfb: it starts, shows the battery warning, and upgrades
# a simulated handset (COM5, as in test_windows_cli.sh) from START to EXIT, driven by keys
# through xdotool. Run by test_windows.sh (WINEPREFIX set, the wineserver up).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:?run by test_windows.sh}"
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -ardelay 30000" "$0" "$@"
fi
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
  xdotool key --clearmodifiers "$@"
}

fail() {
  echo "FAILED: $*"
  xwd -root -silent >"$root/build-windows/gui-failure.xwd" 2>/dev/null || true
  exit 1
}

make_firmware
start_sim --time-scale 0.2
import_handset
wine "$app" --time-scale 0.2 "$firmware" >"$work/app.out" 2>&1 &
app_pid=$!

echo "--- start: the battery warning"
box=$(wait_window '^Velmora VZ-MINI Upgrader$' 60) || fail "no battery warning"
press "$box" Return
window=$(wait_window '^Velmora VZ-MINI Upgrader v' 30) || fail "no main window"

echo "--- START: a whole upgrade"
press "$window" alt+s
for _ in $(seq 1200); do
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
stop_sim
outcome=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("outcome"))' "$work/report.json")
[[ $outcome == completed ]] || fail "the handset reports: $outcome"

echo "--- EXIT"
another=$(wait_window '^  $' 30) || fail "no offer of another phone"
press "$another" alt+e
question=$(wait_window '^Velmora VZ-MINI Upgrader$' 30) || fail "no exit question"
press "$question" Return
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  kill "$app_pid"
  fail "the program did not end"
fi
wait "$app_pid" || fail "the program exited with $?"
forget_handset
echo "ok: battery warning, a whole upgrade (handset: $outcome), exit"
