#!/usr/bin/env bash
# The station's figures: N simulated handsets upgraded at once by vzmini-cli --all through
# lines emulated at 460800 baud, against one handset alone with the same image. For each N,
# prints the whole-run time and its ratio to one alone, each handset's time, the station's own
# processor time (the parent that starts and follows the upgrades) per handset, and the memory
# of the whole station (the parent and every upgrade: the peak of their summed proportional
# set sizes, and of their resident sizes, sampled every half second).
#
#   bench/station.sh [BUILD_DIR] [HANDSETS] [IMAGE_MIB] [COMPRESSION] [BAUD]
#     defaults: $VZ_BUILD_DIR or "build"; 8; 4; the upgrader's default encoder; 460800
#     HANDSETS may list several counts: "8,16,32"
#     COMPRESSION: a --compression value for every upgrade, e.g. "best" ("" for the default)
#     BAUD: the emulated line's rate; 0 leaves the line unemulated (for the memory figure of a
#           large image without waiting for its transfer)
#
# BUILD_DIR must be configured already (a Release build gives the figures of
# docs/performance.md); vzmini-cli and vzmini-sim are brought up to date in it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${VZ_BUILD_DIR:-build}}"
[[ "$build" = /* ]] || build="$root/$build"
IFS=, read -r -a counts <<<"${2:-8}"
image_size=$((${3:-4} * 1024 * 1024))
compression=()
[[ -n "${4:-}" ]] && compression=(--compression "$4")
baud="${5:-460800}"
line_rate=()
((baud > 0)) && line_rate=(--line-rate "$baud")

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "station.sh: $build is not a configured build folder" >&2
  echo "  cmake -S $root -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release" >&2
  exit 2
fi
cmake --build "$build" --target vzmini-cli vzmini-sim -j2 >/dev/null

work="$(mktemp -d)"
sims=()
sampler=""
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

# children_cpu_ms: the user and system time of this script's ended children, in all, in ms.
# (`times` in this shell: in a pipeline it would report a subshell's.)
children_cpu_ms() {
  times >"$work/times"
  tail -1 "$work/times" | python3 -c 'import re, sys
print(sum(int(float(m) * 60000 + float(s) * 1000) for m, s in re.findall(r"(\d+)m([\d.]+)s", sys.stdin.read())))'
}

# sample_memory PID: until PID ends, the summed Pss and Rss (KiB) of PID and its children,
# every half second; prints the peaks.
sample_memory() {
  local pid=$1 peak_pss=0 peak_rss=0
  while kill -0 "$pid" 2>/dev/null; do
    local pss=0 rss=0
    for p in "$pid" $(pgrep -P "$pid"); do
      while read -r key value _; do
        [[ $key == Pss: ]] && pss=$((pss + value))
        [[ $key == Rss: ]] && rss=$((rss + value))
      done <"/proc/$p/smaps_rollup" 2>/dev/null || true
    done
    ((pss > peak_pss)) && peak_pss=$pss
    ((rss > peak_rss)) && peak_rss=$rss
    sleep 0.5
  done
  echo "$peak_pss $peak_rss"
}

# run N: N handsets at once, upgraded by one station; its JSON object lands in $work/run-N.json.
run() {
  local n=$1 registry="$work/devices-$1.reg"
  for i in $(seq "$n"); do
    local append=()
    ((i > 1)) && append=(--registry-append)
    "$build/sim/vzmini-sim" --link "$work/tty-$n-$i" --registry-out "$registry" "${append[@]}" \
      "${line_rate[@]}" >/dev/null 2>&1 &
    sims+=($!)
    for _ in $(seq 200); do
      [[ -e "$work/tty-$n-$i" ]] && break
      sleep 0.05
    done
  done
  echo "== $n handset(s) at once"
  children_cpu_ms >"$work/run-$n.cpu0"
  local start_ns end_ns status=0 station
  start_ns=$(date +%s%N)
  "$build/cli/vzmini-cli" --all --json --registry "$registry" "${compression[@]}" "$work/VZM_v2.15_ML_VL.zip" \
    >"$work/run-$n.json" 2>"$work/run-$n.err" &
  station=$!
  sample_memory "$station" >"$work/run-$n.mem" &
  sampler=$!
  wait "$station" || status=$?
  wait "$sampler" || true
  end_ns=$(date +%s%N)
  # The processor time of everything this script waited for (the station with its upgrades,
  # and the simulated handsets once they are stopped), to tell the handsets' share.
  stop_sims
  children_cpu_ms >"$work/run-$n.cpu"
  if ((status != 0)); then
    echo "vzmini-cli --all exited with $status:" >&2
    tail -12 "$work/run-$n.err" >&2
    exit 1
  fi
  echo "$(( (end_ns - start_ns) / 1000000 ))" >"$work/run-$n.ms"
}

run 1
for n in "${counts[@]}"; do run "$n"; done

python3 - "$work" "${counts[@]}" <<'PY'
import json, sys
work, counts = sys.argv[1], [int(c) for c in sys.argv[2:]]
def load(k):
    run = json.load(open(f"{work}/run-{k}.json"))
    ms = int(open(f"{work}/run-{k}.ms").read())
    pss, rss = (int(v) for v in open(f"{work}/run-{k}.mem").read().split())
    cpu = int(open(f"{work}/run-{k}.cpu").read()) - int(open(f"{work}/run-{k}.cpu0").read())
    run["others_cpu_ms"] = cpu - run["cpu_ms"]["station"] - run["cpu_ms"]["upgrades"]
    return run, ms, pss, rss
def phases(run):
    names = ("search", "dialogue", "switch", "transfer")
    attempts = [a["durations_ms"] for a in run["attempts"] if "durations_ms" in a]
    return "  ".join(f"{p} {sum(a[p] for a in attempts) / len(attempts) / 1000:.2f} s" for p in names)
one, one_ms, one_pss, one_rss = load(1)
print(f"one handset alone:     {one_ms / 1000:7.2f} s; memory of the station and its upgrade: "
      f"{one_pss / 1024:.1f} MiB proportional, {one_rss / 1024:.1f} MiB resident")
print(f"  its phases: {phases(one)}")
for n in counts:
    many, many_ms, pss, rss = load(n)
    print(f"{n} handsets at once:   {many_ms / 1000:7.2f} s   ({many_ms / one_ms:.3f} x one alone)")
    times = sorted(a["duration_ms"] for a in many["attempts"])
    print(f"  each handset's upgrade: {times[0] / 1000:.2f} to {times[-1] / 1000:.2f} s, "
          f"all {set(a['outcome'] for a in many['attempts'])}")
    station = many["cpu_ms"]["station"]
    upgrades = many["cpu_ms"]["upgrades"]
    print(f"  the station's own processor time: {station} ms in all, {station / n:.0f} ms per handset "
          f"(the {n} upgrades themselves: {upgrades / n:.0f} ms each)")
    print(f"  their phases on average: {phases(many)}")
    print(f"  the simulated handsets' processor time (with the bench's sampling): "
          f"{many['others_cpu_ms'] / n:.0f} ms each, {many['others_cpu_ms'] / many_ms:.2f} cores")
    print(f"  memory of the station and its {n} upgrades: {pss / 1024:.1f} MiB proportional "
          f"({pss / 1024 / n:.1f} MiB a handset), {rss / 1024:.1f} MiB resident")
PY
