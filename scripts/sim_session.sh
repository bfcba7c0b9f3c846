# Sourced by scripts that run vzmini-cli against a simulated handset: a work folder that is
# removed on exit, a settings profile of its own inside it, and the handset's start and stop.
# Needs $build (a build folder with vzmini-sim).

work="$(mktemp -d)"
sim_pid=""
station_pids=()
cleanup() {
  stop_sim
  stop_station_sims
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export XDG_CONFIG_HOME="$work/config"  # the upgrader's settings stay out of the user's profile

# start_sim ARGS...: starts vzmini-sim with --link "$work/tty" --registry-out
# "$work/devices.reg" --report "$work/report.json" and ARGS, and waits for its link.
start_sim() {
  "$build/sim/vzmini-sim" --link "$work/tty" --registry-out "$work/devices.reg" \
    --report "$work/report.json" "$@" &
  sim_pid=$!
  for _ in $(seq 200); do
    [[ -e "$work/tty" ]] && return 0
    sleep 0.05
  done
  echo "vzmini-sim did not come up" >&2
  return 1
}

# stop_sim: lets the handset end by itself (it does after a completed upgrade), else stops it.
stop_sim() {
  [[ -n "$sim_pid" ]] || return 0
  for _ in $(seq 60); do
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
}

# start_station_sims N ARGS...: starts N more handsets, the i-th of the session with --link
# "$work/tty<i>", --report "$work/report<i>.json" and ARGS, all listed in "$work/devices.reg",
# and waits for their links.
start_station_sims() {
  local n=$1 k i
  shift
  for k in $(seq "$n"); do
    i=$((${#station_pids[@]} + 1))
    local append=()
    ((i > 1)) && append=(--registry-append)
    "$build/sim/vzmini-sim" --link "$work/tty$i" --registry-out "$work/devices.reg" "${append[@]}" \
      --report "$work/report$i.json" "$@" &
    station_pids+=($!)
    for _ in $(seq 200); do
      [[ -e "$work/tty$i" ]] && break
      sleep 0.05
    done
    [[ -e "$work/tty$i" ]] || { echo "vzmini-sim $i did not come up" >&2; return 1; }
  done
}

# stop_station_sims: as stop_sim, for every handset start_station_sims started.
stop_station_sims() {
  local pid
  for pid in "${station_pids[@]}"; do
    for _ in $(seq 60); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  station_pids=()
}
