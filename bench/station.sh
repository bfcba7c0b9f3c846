#!/usr/bin/env bash
# The station's figure: N simulated handsets upgraded at once by vzmini-cli --all through
# lines emulated at 460800 baud, against one handset alone with the same image. Prints both
# whole-run times, their ratio, each handset's time, and the station's own processor time
# (the parent that starts and follows the upgrades) per handset.
#
#   bench/station.sh [BUILD_DIR] [HANDSETS] [IMAGE_MIB]   (defaults: $VZ_BUILD_DIR or "build", 8, 4)
#
# BUILD_DIR must be configured already (a Release build gives the figures of
# docs/performance.md); vzmini-cli and vzmini-sim are brought up to date in it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${VZ_BUILD_DIR:-build}}"
[[ "$build" = /* ]] || build="$root/$build"
handsets="${2:-8}"
image_size=$((${3:-4} * 1024 * 1024))
baud=460800

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "station.sh: $build is not a configured build folder" >&2
  echo "  cmake -S $root -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release" >&2
  exit 2
fi
cmake --build "$build" --target vzmini-cli vzmini-sim -j2 >/dev/null

work="$(mktemp -d)"
sims=()
stop_sims() {
  for pid in "${sims[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  sims=()
}
trap 'stop_sims; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
export XDG_CONFIG_HOME="$work/config"

echo "== Making a firmware-like $((image_size / 1024 / 1024)) MiB image and its package"
python3 "$root/bench/firmware_like_image.py" "$image_size" "$work/image.stf" "$work/VZM_v2.15_ML_VL.zip" >/dev/null

# run N: N handsets at once, upgraded by one station; its JSON object lands in $work/run-N.json.
run() {
  local n=$1 registry="$work/devices-$1.reg"
  for i in $(seq "$n"); do
    local append=()
    ((i > 1)) && append=(--registry-append)
    "$build/sim/vzmini-sim" --link "$work/tty-$n-$i" --registry-out "$registry" "${append[@]}" \
      --line-rate "$baud" >/dev/null 2>&1 &
    sims+=($!)
    for _ in $(seq 200); do
      [[ -e "$work/tty-$n-$i" ]] && break
      sleep 0.05
    done
  done
  echo "== $n handset(s) at once"
  local start_ns end_ns status=0
  start_ns=$(date +%s%N)
  "$build/cli/vzmini-cli" --all --json --registry "$registry" "$work/VZM_v2.15_ML_VL.zip" \
    >"$work/run-$n.json" 2>"$work/run-$n.err" || status=$?
  end_ns=$(date +%s%N)
  stop_sims
  if ((status != 0)); then
    echo "vzmini-cli --all exited with $status:" >&2
    tail -12 "$work/run-$n.err" >&2
    exit 1
  fi
  echo "$(( (end_ns - start_ns) / 1000000 ))" >"$work/run-$n.ms"
}

run 1
run "$handsets"

python3 - "$work" "$handsets" <<'PY'
import json, sys
work, n = sys.argv[1], int(sys.argv[2])
def load(k):
    return json.load(open(f"{work}/run-{k}.json")), int(open(f"{work}/run-{k}.ms").read())
one, one_ms = load(1)
many, many_ms = load(n)
print(f"one handset alone:     {one_ms / 1000:7.2f} s")
print(f"{n} handsets at once:   {many_ms / 1000:7.2f} s   ({many_ms / one_ms:.3f} x one alone)")
times = sorted(a["duration_ms"] for a in many["attempts"])
print(f"  each handset's upgrade: {times[0] / 1000:.2f} to {times[-1] / 1000:.2f} s, all {set(a['outcome'] for a in many['attempts'])}")
station = many["cpu_ms"]["station"]
upgrades = many["cpu_ms"]["upgrades"]
print(f"  the station's own processor time: {station} ms in all, {station / n:.0f} ms per handset "
      f"(the {n} upgrades themselves: {upgrades / n:.0f} ms each)")
PY
