#!/usr/bin/env bash
# Upgrades a simulated VZ-MINI handset: installs what is missing, builds vzmini-cli (or, with
# --gui, the desktop program) and vzmini-sim, makes a sample firmware package, starts the
# simulated handset and runs the upgrade. Everything it makes outside the build folder is removed at the end.
#
#   scripts/demo.sh            build folder "build" (or $VZ_BUILD_DIR)
#   scripts/demo.sh --gui      the same handset upgraded in the desktop program's window
#                              (needs a display; press START, the file is already chosen)
#   scripts/demo.sh --station  four handsets upgraded at once by vzmini-cli --all, one of
#                              them with its cable pulled halfway
set -euo pipefail

gui=0
station=0
case "${1:-}" in
  "") ;;
  --gui) gui=1 ;;
  --station) station=1 ;;
  *) echo "usage: $0 [--gui | --station]" >&2; exit 2 ;;
esac
if ((gui)) && [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo.sh --gui needs a display (or run it under xvfb-run)" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VZ_BUILD_DIR:-build}"
[[ "$build" = /* ]] || build="$root/$build"

"$root/scripts/setup.sh"

if ((gui)); then
  echo "== Building vzmini-upgrader and vzmini-sim"
  cmake -S "$root" -B "$build" -G Ninja -DVZ_BUILD_GUI=ON -DVZ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target vzmini-upgrader vzmini-sim -j2 >/dev/null
else
  echo "== Building vzmini-cli and vzmini-sim"
  cmake -S "$root" -B "$build" -G Ninja -DVZ_BUILD_GUI=OFF -DVZ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target vzmini-cli vzmini-sim -j2 >/dev/null
fi

source "$root/scripts/sim_session.sh"

echo "== Making a sample firmware package"
python3 - "$work/VZM_v2.15_demo.zip" <<'PY'
import random, sys, zipfile

# A 512 KiB image with the version block the upgrader reads: the BSP text at offset 85,
# the stack text behind its marker, the MMI text and the NV text.
image = bytearray(random.Random(7).randbytes(512 * 1024))
def put(offset, text):
    image[offset:offset + len(text) + 1] = text.encode() + b"\0"
put(85, "S9AA0000000 V1.2.3")
marker = "A0712639-C1F7-43ad-887E-42BA1473A4BB"
put(1000, marker + "VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ")
put(1500, "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09")
put(2000, "NV_VER1.00")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("VZM_v2.15_ML_VL.stf", bytes(image))
PY
ls -l "$work/VZM_v2.15_demo.zip" | awk '{print "   " $NF ": " $5 " bytes"}' | sed "s|$work/||"

if ((station)); then
  echo "== Starting four simulated handsets (VZM_v2.14; the third one's cable is pulled after segment 3)"
  start_station_sims 4 --line-rate 921600 --handset 3 --pull-cable 3
  echo "== Upgrading all of them with vzmini-cli --all"
  status=0
  "$build/cli/vzmini-cli" --all --registry "$work/devices.reg" --record "$work/record.jsonl" \
    "$work/VZM_v2.15_demo.zip" || status=$?
  stop_sim
  echo "== The record (--record), one line per handset:"
  cut -c1-150 "$work/record.jsonl" | sed 's/^/   /'
  echo "== vzmini-cli exited with $status"
  exit "$status"
fi

echo "== Starting the simulated handset (VZM_v2.14, stack V1.4.1)"
start_sim --line-rate 921600

status=0
if ((gui)); then
  echo "== Upgrading it with vzmini-upgrader: press START in the window, EXIT when done"
  "$build/app/vzmini-upgrader" --registry "$work/devices.reg" "$work/VZM_v2.15_demo.zip" || status=$?
  program=vzmini-upgrader
else
  echo "== Upgrading it with vzmini-cli"
  "$build/cli/vzmini-cli" --registry "$work/devices.reg" "$work/VZM_v2.15_demo.zip" || status=$?
  program=vzmini-cli
fi
stop_sim

python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
image = r.get("image") or {}
print(f"== The handset reports: {r.get('outcome')}, {image.get('size')} bytes received, "
      f"sha256 {str(image.get('sha256'))[:16]}...")
PY
echo "== $program exited with $status"
exit "$status"
