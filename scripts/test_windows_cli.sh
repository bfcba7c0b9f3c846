#!/usr/bin/env bash
# vzmini-cli.exe under Wine upgrades a simulated handset end to end. The handset is the Linux
# vzmini-sim on a pseudo-terminal; Wine sees it as COM5 (dosdevices/com5 -> the simulator's
# link, which the simulator re-points when the handset resets), and the handset's FTDI keys
# from the simulator's .reg file, with COM5 as the port name, are imported into Wine's
# registry. The program finds it as on Windows: through the real registry, no --registry.
# Cases: a whole upgrade, a reset during the download switch, a pulled cable, Ctrl+C, and a
# modem-mode handset (COM6) upgraded from the package's old binary as the next phone.
# Run by test_windows.sh (WINEPREFIX set, the wineserver up).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:?run by test_windows.sh}"
cli=$root/build-windows/cli/vzmini-cli.exe
build=$root/build
source "$root/scripts/windows_sim_handset.sh"
make_firmware

# run_case NAME EXPECTED_EXIT EXPECTED_OUTCOME SIM_ARGS...
failures=0
run_case() {
  local name=$1 expected_exit=$2 expected_outcome=$3
  shift 3
  echo "--- $name"
  rm -f "$work/report.json"
  start_sim --time-scale 0.2 "$@"
  import_handset
  local status=0
  timeout 300 wine "$cli" --yes --time-scale 0.2 --log "$(winepath -w "$work/cli.log")" "$firmware" \
    >"$work/cli.out" 2>"$work/cli.err" || status=$?
  stop_sim
  forget_handset
  local outcome
  outcome=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("outcome"))' "$work/report.json" \
    2>/dev/null || echo "no report")
  if [[ $status -ne $expected_exit || $outcome != "$expected_outcome" ]]; then
    echo "FAILED: $name: exit $status (expected $expected_exit), handset: $outcome (expected $expected_outcome)"
    tail -n 20 "$work/cli.out" "$work/cli.err"
    failures=$((failures + 1))
  else
    echo "ok: exit $status, handset: $outcome"
  fi
}

# Ctrl+C while the handset is sought: Wine turns SIGINT into the console's Ctrl+C event.
interrupt_case() {
  echo "--- Ctrl+C before the download"
  start_sim --time-scale 0.2 --no-upapp
  import_handset
  wine "$cli" --yes --time-scale 0.2 "$firmware" >"$work/cli.out" 2>"$work/cli.err" &
  local cli_pid=$! status=0
  for _ in $(seq 600); do
    grep -q "Initialization is in progress" "$work/cli.out" 2>/dev/null && break
    sleep 0.1
  done
  kill -INT "$cli_pid"
  wait "$cli_pid" || status=$?
  stop_sim
  forget_handset
  if [[ $status -ne 130 ]] || ! grep -q "interrupted; closing the upgrader" "$work/cli.err"; then
    echo "FAILED: Ctrl+C: exit $status (expected 130)"
    tail -n 20 "$work/cli.out" "$work/cli.err"
    failures=$((failures + 1))
  else
    echo "ok: exit $status, the upgrader closed"
  fi
}

# The first phone on the worker path, then (--next 1) a modem-mode handset on COM6.
modem_case() {
  echo "--- a modem-mode handset as the next phone"
  make_modem_firmware
  rm -f "$work/report.json" "$work/modem.json"
  start_sim --time-scale 0.2
  "$build/sim/vzmini-sim" --modem --link "$work/modem" --registry-out "$work/devices.reg" --registry-append \
    --report "$work/modem.json" --time-scale 0.2 &
  local modem_pid=$! status=0
  for _ in $(seq 200); do
    [[ -e "$work/modem" ]] && break
    sleep 0.05
  done
  import_handset
  timeout 300 wine "$cli" --yes --time-scale 0.2 --next 1 "$firmware" >"$work/cli.out" 2>"$work/cli.err" || status=$?
  stop_sim
  for _ in $(seq 100); do
    kill -0 "$modem_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$modem_pid" 2>/dev/null || true
  wait "$modem_pid" 2>/dev/null || true
  forget_handset
  local outcome
  outcome=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("outcome"))' "$work/modem.json" \
    2>/dev/null || echo "no report")
  if [[ $status -ne 0 || $outcome != completed ]] || ! grep -q "Upgrade completed" "$work/cli.out"; then
    echo "FAILED: modem-mode handset: exit $status (expected 0), handset: $outcome (expected completed)"
    tail -n 20 "$work/cli.out" "$work/cli.err"
    failures=$((failures + 1))
  else
    echo "ok: exit $status, modem-mode handset: $outcome"
  fi
}

run_case "a whole upgrade" 0 completed
run_case "a reset during the download switch" 0 completed --reset-on-switch
run_case "a pulled cable" 1 cable_pulled --pull-cable 1
interrupt_case
modem_case

((failures == 0)) || { echo "$failures Windows end-to-end case(s) failed"; exit 1; }
