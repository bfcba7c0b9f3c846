# Sourced by the Windows tests that upgrade a simulated handset under Wine: the Linux
# vzmini-sim (built here when missing) on a pseudo-terminal that Wine sees as COM5, and its
# FTDI keys in Wine's registry with COM5 as the port name, so that the product finds it
# through the registry as on Windows. A modem-mode handset's simulator, on the link
# $work/modem, is COM6 and its modem key's AttachedTo. Needs $root, $build and WINEPREFIX.
port=COM5
modem_port=COM6

if [[ ! -x $build/sim/vzmini-sim ]]; then
  echo "=== building vzmini-sim (Linux) ==="
  cmake --preset default >/dev/null
  nice -n 10 cmake --build --preset default --target vzmini-sim -j2 >/dev/null
fi
source "$root/scripts/sim_session.sh"

# make_firmware: a firmware package in $work, its Windows path in $firmware.
make_firmware() {
  python3 - "$work/VZM_v2.15_wine.zip" <<'PY'
import random, sys, zipfile

image = bytearray(random.Random(11).randbytes(256 * 1024))
def put(offset, text):
    image[offset:offset + len(text) + 1] = text.encode() + b"\0"
put(85, "S9AA0000000 V1.2.3")
put(1000, "A0712639-C1F7-43ad-887E-42BA1473A4BB" + "VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ")
put(1500, "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09")
put(2000, "NV_VER1.00")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("VZM_v2.15_ML_VL.stf", bytes(image))
PY
  firmware=$(winepath -w "$work/VZM_v2.15_wine.zip")
}

# make_modem_firmware: as make_firmware, with the old binary for a modem-mode handset beside
# the image (a little over 4 MiB: 33 flash sectors to erase; its version VZ_1.20_SATVL is
# newer than the simulated handset's), in $firmware.
make_modem_firmware() {
  python3 - "$work/VZM_v2.15_modem.zip" <<'PY'
import random, sys, zipfile

image = bytearray(random.Random(11).randbytes(256 * 1024))
def put(data, offset, text):
    data[offset:offset + len(text) + 1] = text.encode() + b"\0"
put(image, 85, "S9AA0000000 V1.2.3")
put(image, 1000, "A0712639-C1F7-43ad-887E-42BA1473A4BB" + "VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ")
put(image, 1500, "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09")
put(image, 2000, "NV_VER1.00")
old = bytearray(random.Random(12).randbytes(4 * 1024 * 1024 + 777))
old[28:46] = b"Velmora VZ New LCD"
old[299:313] = b" VZ_1.20_SATVL"
old[315:326] = b"MMI_0000001"
old[327:335] = b"20160321"
put(old, 339, "NV_01.0000")
put(old, 0x8000, "DW_VER1.00")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("VZM_v2.15_ML_VL.stf", bytes(image))
    z.writestr("VZ_1.20_SATVL.bin", bytes(old))
PY
  firmware=$(winepath -w "$work/VZM_v2.15_modem.zip")
}

# import_handset: the running simulator's keys into Wine's registry, in place of any handset
# there before, and COM5 pointed at its link. The device map is volatile in Wine (made by the wineserver at its start, from the
# serial devices it finds) and an import cannot make it: its values are imported anew for
# every handset, the key itself is never deleted.
import_handset() {
  local link=$work/tty
  if ! wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' >/dev/null 2>&1; then
    echo "Wine's prefix has no serial device map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM)" >&2
    return 1
  fi
  forget_handset
  sed "s|$link|$port|g; s|$work/modem|$modem_port|g" "$work/devices.reg" >"$work/wine.reg"
  wine reg import "$(winepath -w "$work/wine.reg")" >/dev/null
  ln -sfn "$link" "$WINEPREFIX/dosdevices/${port,,}"
  if [[ -e $work/modem ]]; then ln -sfn "$work/modem" "$WINEPREFIX/dosdevices/${modem_port,,}"; fi
}

forget_handset() {
  wine reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /va /f >/dev/null 2>&1 || true
  wine reg delete 'HKLM\SYSTEM\CurrentControlSet\services\FTSER2K_QV_VZ_MINI' /f >/dev/null 2>&1 || true
  wine reg delete 'HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E96D-E325-11CE-BFC1-08002BE10318}\0000' /f \
    >/dev/null 2>&1 || true
  rm -f "$WINEPREFIX/dosdevices/${port,,}" "$WINEPREFIX/dosdevices/${modem_port,,}"
}
