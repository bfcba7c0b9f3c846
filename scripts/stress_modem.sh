#!/bin/sh
# Runs the modem end-to-end tests (vzmini-cli upgrading a simulated modem-mode handset, and
# the simulated handset's modem tests) again and again while two busy loops keep the
# processors occupied, and reports how many runs passed. Not part of CI.
#
#   scripts/stress_modem.sh [RUNS]     (default 20)
set -u
cd "$(dirname "$0")/.."
runs=${1:-20}

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake --preset default >/dev/null || exit 1
cmake --build --preset default --target vzmini-sim vzmini-cli vz_cli_modem_tests sim_handset_tests >/dev/null || exit 1

yes >/dev/null &
busy1=$!
yes >/dev/null &
busy2=$!
trap 'kill $busy1 $busy2 2>/dev/null' EXIT
trap 'exit 130' INT TERM

logs=$(mktemp -d)
passed=0
run=1
while [ "$run" -le "$runs" ]; do
  started=$(date +%s)
  if ctest --test-dir build -R '^(CliModemTest|SimModem)\.' --output-on-failure >"$logs/run$run.log" 2>&1; then
    passed=$((passed + 1))
    result=passed
  else
    result="FAILED (log: $logs/run$run.log)"
  fi
  echo "run $run/$runs: $result in $(( $(date +%s) - started )) s"
  run=$((run + 1))
done
echo "$passed of $runs runs passed under two busy loops"
[ "$passed" -eq "$runs" ]
