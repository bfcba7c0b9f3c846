#!/usr/bin/env bash
# The service station (vzmini-cli.exe --all, --watch) under Wine: three simulated handsets
# (the Linux vzmini-sim, --count 3) that Wine sees as COM5, COM6 and COM7 (dosdevices/comN ->
# the simulator's links), listed in a .reg file given with --registry. The station upgrades
# each with a vzmini-cli.exe of its own and follows it through its event lines.
# Cases: all three complete (and are recorded); one cable pulled during the transfer fails
# alone; two interrupts stop the running upgrades; the station's process killed takes its
# upgrades with it (their job objects) and leaves no port held; with --watch, a handset that
# Wine's registry lists only once the station watches is upgraded.
# Run by test_windows.sh (WINEPREFIX set, the wineserver up).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:?run by test_windows.sh}"
cli=$root/build-windows/cli/vzmini-cli.exe
build=$root/build
source "$root/scripts/windows_sim_handset.sh"
make_firmware
ports=(COM5 COM6 COM7)
# This run's folder as Windows names it: it tells this run's upgrades from any other's.
winwork=$(winepath -w "$work")

# upgrade_processes: this run's upgrades (vzmini-cli.exe --port) that are running.
upgrade_processes() {
  pgrep -af 'vzmini-cli\.exe.*--port' | grep -F -- "$winwork" || true
}

# plug_handsets SIM_ARGS...: three handsets, with their .reg file for Windows in $registry.
plug_handsets() {
  start_station_sims 3 --time-scale 0.2 "$@"
  local i edits=()
  for i in 1 2 3; do
    edits+=(-e "s|$work/tty$i\"|${ports[i - 1]}\"|")
    ln -sfn "$work/tty$i" "$WINEPREFIX/dosdevices/${ports[i - 1],,}"
  done
  sed "${edits[@]}" "$work/devices.reg" >"$work/station.reg"
  registry=$(winepath -w "$work/station.reg")
}

unplug_handsets() {
  stop_sim
  local p
  for p in "${ports[@]}"; do rm -f "$WINEPREFIX/dosdevices/${p,,}"; done
}

# start_station ARGS...: the station in the background on the handsets of $registry (or, when
# that is empty, those of Wine's registry), its pid in $station.
start_station() {
  # Emptied here: the background command's own redirections come later, and a wait for a
  # line must not find the last case's.
  rm -f "$work/record.jsonl"
  : >"$work/station.out"
  : >"$work/station.err"
  wine "$cli" --json ${registry:+--registry "$registry"} --record "$(winepath -w "$work/record.jsonl")" "$@" "$firmware" \
    </dev/null >"$work/station.out" 2>"$work/station.err" &
  station=$!
}

# wait_for TEXT SECONDS: until the station's messages hold TEXT.
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; ++i)); do
    grep -qF -- "$1" "$work/station.err" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Each port's outcome from the station's --json, "PORT=OUTCOME" sorted, and its exit status.
outcomes() {
  python3 - "$work/station.out" <<'PY'
import json, sys
try:
    run = json.load(open(sys.argv[1]))
except ValueError:
    sys.exit("no JSON from the station")
print(" ".join(sorted(f"{a['port']}={a['outcome']}" for a in run["attempts"])), run["exit_status"])
PY
}

# The record: one JSON line per handset, each with a local time and its offset.
record_lines() {
  python3 - "$work/record.jsonl" <<'PY'
import json, re, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
for line in lines:
    entry = json.loads(line)
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}", entry["time"]), entry["time"]
print(len(lines))
PY
}

# The processes other than the simulator's that hold a handset's pseudo-terminal, and the
# upgrades still running.
leftovers() {
  local i pts pid
  for i in 1 2 3; do
    pts=$(readlink "$work/tty$i" 2>/dev/null) || continue
    for pid in $(find /proc/[0-9]*/fd -lname "$pts" 2>/dev/null | cut -d/ -f3 | sort -u); do
      [[ $(cat "/proc/$pid/comm" 2>/dev/null) == vzmini-sim ]] || echo "process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline")) holds ${ports[i - 1]}"
    done
  done
  upgrade_processes | sed 's/^/still running: /'
}

failed=0
fail() {
  echo "FAILED: $1"
  tail -n 15 "$work/station.err"
  failed=1
}

# check NAME EXPECTED_OUTCOMES: the station's JSON against "PORT=OUTCOME ... EXIT_STATUS".
check() {
  local got
  got=$(outcomes 2>&1) || true
  if [[ $got != "$2" ]]; then
    fail "$1: the station reports: $got; expected: $2"
    return 1
  fi
  echo "ok: $got"
}

all_upgraded() {
  echo "--- three handsets, all upgraded"
  plug_handsets
  local status=0
  start_station --all --time-scale 0.2
  wait "$station" || status=$?
  unplug_handsets
  if check "three handsets" "COM5=completed COM6=completed COM7=completed 0"; then
    [[ $status -eq 0 ]] || fail "three handsets: exit $status (expected 0)"
    local lines
    lines=$(record_lines 2>&1) || true
    [[ $lines == 3 ]] || fail "three handsets: the record holds $lines (expected 3 lines, each with a local time)"
  fi
}

cable_pulled() {
  echo "--- three handsets, the second one's cable pulled during the transfer"
  plug_handsets --handset 2 --pull-cable 1
  local status=0
  start_station --all --time-scale 0.2
  wait "$station" || status=$?
  unplug_handsets
  if check "a pulled cable" "COM5=completed COM6=failed COM7=completed 1"; then
    [[ $status -eq 1 ]] || fail "a pulled cable: exit $status (expected 1)"
    grep -q "^COM6: failed: " "$work/station.err" || fail "a pulled cable: no line says COM6 failed"
  fi
}

# In the cases that end the station the handsets stop answering during the transfer, so
# that their upgrades are still running when it ends. start_transfers: the station on them,
# false when the three upgrades do not get to the transfer.
start_transfers() {
  plug_handsets --drop-replies-from 1
  start_station --all
  wait_for "COM5: Upgrade is in progress" 60 && wait_for "COM6: Upgrade is in progress" 30 &&
    wait_for "COM7: Upgrade is in progress" 30 && return 0
  fail "$1: the three upgrades did not get to the transfer"
  kill -KILL "$station" 2>/dev/null || true
  wait "$station" 2>/dev/null || true
  return 1
}

interrupted() {
  echo "--- two interrupts stop the running upgrades"
  if start_transfers interrupts; then
    kill -INT "$station" 2>/dev/null || true
    wait_for "Interrupted: no new handsets" 10 || fail "interrupts: the first one was not taken"
    kill -INT "$station" 2>/dev/null || true
    local status=0 left
    wait "$station" || status=$?
    if check "interrupts" "COM5=interrupted COM6=interrupted COM7=interrupted 130"; then
      [[ $status -eq 130 ]] || fail "interrupts: exit $status (expected 130)"
    fi
    left=$(leftovers)
    [[ -z $left ]] || fail "interrupts: left behind: $left"
  fi
  unplug_handsets
}

killed() {
  echo "--- the station's process killed"
  if start_transfers killed; then
    local upgrades left=""
    upgrades=$(upgrade_processes | wc -l)
    [[ $upgrades == 3 ]] || fail "killed: $upgrades upgrade processes seen running (expected 3)"
    kill -KILL "$station" 2>/dev/null || true
    wait "$station" 2>/dev/null || true
    for _ in $(seq 100); do
      left=$(leftovers)
      [[ -n $left ]] || break
      sleep 0.1
    done
    if [[ -n $left ]]; then fail "killed: its upgrades outlived it: $left"; else echo "ok: nothing left running or held"; fi
  fi
  unplug_handsets
}

# The device view read afresh on Windows: a handset that Wine's registry lists only once the
# station watches is upgraded.
watched() {
  echo "--- --watch: a handset plugged in while the station watches Wine's registry"
  local registry=""
  forget_handset
  start_station --watch --time-scale 0.2
  if wait_for "== Watching for handsets" 30; then
    sleep 1.5  # a scan or two of the empty registry
    start_sim --time-scale 0.2
    import_handset
    wait_for "COM5: completed" 60 || fail "--watch: the handset plugged in was not upgraded"
  fi
  kill -INT "$station" 2>/dev/null || true
  local status=0
  wait "$station" || status=$?
  stop_sim
  forget_handset
  if check "--watch" "COM5=completed 0"; then
    [[ $status -eq 0 ]] || fail "--watch: exit $status (expected 0)"
  fi
}

# Wine now and then fails to start a program ("the upgrade could not start: Internal
# error"), as it does the unit tests' (see the Windows test preset): such a case runs once
# more.
failures=0
for case in all_upgraded cable_pulled interrupted killed watched; do
  for attempt in 1 2; do
    failed=0
    "$case"
    ((failed)) || break
    if ((attempt == 1)) && grep -q "could not start" "$work/station.err"; then
      echo "(Wine did not start an upgrade's program: the case once more)"
    else
      failures=$((failures + 1))
      break
    fi
  done
done
((failures == 0)) || { echo "$failures Windows station case(s) failed"; exit 1; }
