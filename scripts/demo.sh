#!/usr/bin/env bash
# Upgrades a simulated VZ-MINI handset from the terminal: installs what is missing, builds
# vzmini-cli and vzmini-sim, makes a sample firmware package, starts the simulated handset
# and runs the upgrade. Everything it makes outside the build folder is removed at the end.
#
#   scripts/demo.sh            build folder "build" (or $VZ_BUILD_DIR)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VZ_BUILD_DIR:-build}"
[[ "$build" = /* ]] || build="$root/$build"

"$root/scripts/setup.sh"

echo "== Building vzmini-cli and vzmini-sim"
cmake -S "$root" -B "$build" -G Ninja -DVZ_BUILD_GUI=OFF -DVZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target vzmini-cli vzmini-sim -j2 >/dev/null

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

echo "== Starting the simulated handset (VZM_v2.14, stack V1.4.1)"
start_sim --line-rate 921600

echo "== Upgrading it with vzmini-cli"
status=0
"$build/cli/vzmini-cli" --registry "$work/devices.reg" "$work/VZM_v2.15_demo.zip" || status=$?
stop_sim

python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
image = r.get("image") or {}
print(f"== The handset reports: {r.get('outcome')}, {image.get('size')} bytes received, "
      f"sha256 {str(image.get('sha256'))[:16]}...")
PY
echo "== vzmini-cli exited with $status"
exit "$status"
