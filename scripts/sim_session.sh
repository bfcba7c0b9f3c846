# Sourced by scripts that run vzmini-cli against a simulated handset: a work folder that is
# removed on exit, a settings profile of its own inside it, and the handset's start and stop.
# Needs $build (a build folder with vzmini-sim).

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  stop_sim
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

# start_station_sims N ARGS...: starts N handsets in one vzmini-sim (--count N), the i-th with
# the link "$work/tty<i>" and the report "$work/report<i>.json", all listed in
# "$work/devices.reg", and waits for their links. ARGS may scope faults with --handset K.
start_station_sims() {
  local n=$1 i
  shift
  "$build/sim/vzmini-sim" --count "$n" --link "$work/tty" --registry-out "$work/devices.reg" \
    --report "$work/report.json" "$@" &
  sim_pid=$!
  for i in $(seq "$n"); do
    for _ in $(seq 200); do
      [[ -e "$work/tty$i" ]] && break
      sleep 0.05
    done
    [[ -e "$work/tty$i" ]] || { echo "vzmini-sim: handset $i did not come up" >&2; return 1; }
  done
}
