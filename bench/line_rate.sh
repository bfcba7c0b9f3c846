#!/usr/bin/env bash
# End-to-end figures: upgrades a simulated handset through a line emulated at 460800 baud
# (vzmini-sim --line-rate, with the USB converter's latency timer for short packets) and sets
# the measured times beside the time the bytes need on the line (10 bits a byte) and the fixed
# waits of the upgrade's own timers and pauses. One run of the script upgrades six times, side
# by side:
#   1. firmware-like image, next segment prepared ahead, latency timer 1 ms (low latency asked)
#   2. the same, each segment made only once the previous is acknowledged (one at a time)
#   3. as 1 with the converter's default 16 ms timer (what low latency saves)
#   4. as 1 with --compression best (libdeflate level 12)
#   5. an image of mostly erased (highly compressible) segments, prepared ahead
#   6. the same, one at a time
#
#   bench/line_rate.sh [BUILD_DIR] [IMAGE_MIB]   (default: $VZ_BUILD_DIR, else "build"; 29 MiB)
#
# BUILD_DIR must be configured already (a Release build gives the figures of
# docs/performance.md); vzmini-cli and vzmini-sim are brought up to date in it. Prints for
# each run:
#   - the transfer: bytes of every frame on the line (requests and replies, as logged), their
#     wire time, the measured time from the first setup request to the finish reply, the ratio,
#     the worker's turnaround (reply -> next request) and the upgrader's share (the wire time
#     plus that turnaround, over the wire time);
#   - the whole run from START (port search and AT dialogue included): wire time of every
#     byte on the line plus the fixed waits (each listed), the measured time, the ratio;
#   - vzmini-cli's processor time per segment, and its peak own memory (RssAnon, sampled) and
#     peak resident size (shared library pages included) beside the image size + 8 MiB;
# and a table of all six at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${VZ_BUILD_DIR:-build}}"
[[ "$build" = /* ]] || build="$root/$build"
baud=460800
image_size=$(( ${2:-29} * 1024 * 1024 ))

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "line_rate.sh: $build is not a configured build folder" >&2
  echo "  cmake -S $root -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release" >&2
  exit 2
fi
[[ -x /usr/bin/time ]] || { echo "line_rate.sh: needs /usr/bin/time (package 'time')" >&2; exit 2; }
cmake --build "$build" --target vzmini-cli vzmini-sim -j2 >/dev/null

source "$root/scripts/sim_session.sh"

echo "== Making a firmware-like ${image_size}-byte image, one of mostly erased segments, and their packages"
for kind in firmware erased; do
  flag=()
  [[ $kind == erased ]] && flag=(--mostly-erased)
  mkdir -p "$work/$kind"
  read -r _ packed < <(python3 "$root/bench/firmware_like_image.py" "${flag[@]}" "$image_size" \
    "$work/$kind/image.stf" "$work/$kind/VZM_v2.15_ML_VL.zip")
  python3 -c "import sys; print(f'   {sys.argv[3]}: zlib on its 64 KiB segments: {int(sys.argv[1]) / int(sys.argv[2]):.3f} of the raw size')" \
    "$packed" "$image_size" "$kind"
done

settings_file="$XDG_CONFIG_HOME/QOVA/Velmora VZ-MINI Upgrader (v1.0).ini"
mkdir -p "$(dirname "$settings_file")"

# run NAME IMAGE_KIND PREPARE_AHEAD LATENCY_MS [vzmini-cli options...]
run() {
  local name=$1 kind=$2 ahead=$3 latency=$4
  shift 4
  printf '[DOWNLOAD]\nPREPARE_AHEAD=%s\n' "$ahead" >"$settings_file"
  echo
  echo "== $name: vzmini-sim --line-rate $baud --latency-timer $latency; vzmini-cli $*"
  start_sim --line-rate "$baud" --latency-timer "$latency" >"$work/sim.out" 2>&1
  local start_ns end_ns status=0
  start_ns=$(date +%s%N)
  /usr/bin/time -f "%M %U %S" -o "$work/time" "$build/cli/vzmini-cli" --registry "$work/devices.reg" \
    --log "$work/upgrade.log" "$@" "$work/$kind/VZM_v2.15_ML_VL.zip" >"$work/cli.out" 2>&1 &
  local time_pid=$!
  sample_own_memory "$time_pid" >"$work/own_kb"
  wait "$time_pid" || status=$?
  end_ns=$(date +%s%N)
  stop_sim
  if [[ "$status" -ne 0 ]]; then
    echo "vzmini-cli exited with $status:" >&2
    tail -5 "$work/cli.out" >&2
    exit 1
  fi
  analyse "$name" "$kind" "$start_ns" "$end_ns"
}

# sample_own_memory PID: prints the highest RssAnon (KiB) seen in the program /usr/bin/time
# (PID) runs, read twice a second until it ends. RssAnon is the memory the process owns: its
# heap, stacks and image buffer, and the pages of shared libraries it wrote to (relocations);
# the rest of the resident size is library code and read-only data mapped from the page cache
# and shared with every process that uses the same libraries.
sample_own_memory() {
  local child="" peak=0 kb
  while kill -0 "$1" 2>/dev/null; do
    [[ -n "$child" ]] || child=$(pgrep -P "$1" || true)
    if [[ -n "$child" ]]; then
      kb=$(awk '/^RssAnon:/ { print $2 }' "/proc/$child/status" 2>/dev/null || true)
      [[ -n "$kb" && "$kb" -gt "$peak" ]] && peak=$kb
    fi
    sleep 0.5
  done
  echo "$peak"
}

analyse() {
python3 - "$work" "$3" "$4" "$baud" "$image_size" "$1" "$2" <<'PY'
import hashlib, json, re, sys, time

work, start_ns, end_ns, baud, image_size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
name, image_kind = sys.argv[6], sys.argv[7]
report = json.load(open(f"{work}/report.json"))
peak_kb, user_s, sys_s = open(f"{work}/time").read().split()[-3:]
peak_kb, cpu_s = int(peak_kb), float(user_s) + float(sys_s)
own_kb = int(open(f"{work}/own_kb").read())
byte_s = 10 / baud  # seconds a byte takes on the line

# Log lines: "[yyyy/mm/dd hh:mm:ss.mmm]" then "T: " (sent), "R: " (received) or a blank.
stamp = re.compile(r"^\[(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})\](T: |R: | )(.*)$")
lines = []
for raw in open(f"{work}/upgrade.log", encoding="utf-8", errors="replace"):
    m = stamp.match(raw.rstrip("\n"))
    if m:
        y, mo, d, h, mi, s, ms = (int(g) for g in m.groups()[:7])
        t = time.mktime((y, mo, d, h, mi, s, 0, 0, -1)) + ms / 1000
        lines.append((t, m.group(8).strip(), m.group(9)))

# Every frame on the line, both ways: Body + 20 bytes.
frame = re.compile(r"cmd\['(.)'/'[0-9a-fA-F]+\],Seg=\d+,Body=(\d+),")
frame_bytes = 0
setup_sent = finish_reply = None
for t, kind, text in lines:
    m = frame.search(text) if kind in ("T:", "R:") else None
    if not m:
        continue
    frame_bytes += int(m.group(2)) + 20
    if kind == "T:" and m.group(1) == "S" and setup_sent is None:
        setup_sent = t
    if kind == "R:" and m.group(1) == "f":
        finish_reply = t
# The handset's own count of the requests agrees with the log.
sim_request_bytes = sum(f["body"] + 20 for f in report["frames"])
log_request_bytes = sum(int(frame.search(x).group(2)) + 20 for _, k, x in lines if k == "T:" and frame.search(x))
assert sim_request_bytes == log_request_bytes, (sim_request_bytes, log_request_bytes)
with open(f"{work}/{image_kind}/image.stf", "rb") as f:
    sent = f.read()[0x20000:] if report["mode"] == 0 else f.read()
assert report["image"]["complete"] and report["image"]["sha256"] == hashlib.sha256(sent).hexdigest(), "image differs"

transfer_wire = frame_bytes * byte_s
transfer_measured = finish_reply - setup_sent

# The worker's time between an accepted reply and its next request (compress, frame, write).
turnaround = []
reply_at = None
for t, k, text in lines:
    m = frame.search(text) if k in ("T:", "R:") else None
    if m and k == "R:":
        reply_at = t
    elif m and k == "T:" and reply_at is not None:
        turnaround.append(t - reply_at)
        reply_at = None

# The AT dialogue's bytes: commands as the handset received them (with their carriage return,
# at the speed it heard them), replies as logged plus CR LF at the port's speed of the moment.
at_wire = sum((len(c["command"]) + 1) * 10 / c["speed"] for c in report["at_commands"])
speed = 115200
opened = re.compile(r"baud\[(\d+)\] Port Open Success")
for t, kind, text in lines:
    if m := opened.search(text):
        speed = int(m.group(1))
    elif "Change Baud rate" in text:
        speed = 460800
    elif kind == "R:" and not frame.search(text):
        at_wire += (len(text) + 2) * 10 / speed

# Fixed waits of the upgrade's own timers and pauses, counted in this run's log.
def count(pred):
    return sum(1 for _, kind, text in lines if pred(kind, text))
upapp = count(lambda k, x: k == "T:" and x.startswith("AT+UPAPP"))
waits = [
    ("pause after each port attempt (IDT_WAIT_COM_RESTORE)", 400,
     count(lambda k, x: x.startswith("IDT_WAIT_COM_RESTORE timer set"))),
    ("answer window of a silent candidate (IDT_PORT_SEARCH)", 500,
     count(lambda k, x: x.startswith("IDT_PORT_SEARCH timer expire"))),
    ("pause after AT+MMI=\"NV_VER_CHECK\"", 200, count(lambda k, x: k == "T:" and "NV_VER_CHECK" in x)),
    ("bootloader timer before AT+UPAPP, first expiry", 3000, min(upapp, 1)),
    ("bootloader timer, later expiries", 15000, max(upapp - 1, 0)),
    ("pause after \"ERROR\" to AT+UPGRADE", 1000, max(count(lambda k, x: k == "T:" and x.startswith("AT+UPGRADE")) - 1, 0)),
    ("NV rebuild: reboot wait + open pause + first poll", 32000, count(lambda k, x: k == "T:" and "NVM_BUILD" in x)),
]
fixed = sum(ms * n for _, ms, n in waits) / 1000
run_start = start_ns / 1e9
run_measured = finish_reply - run_start
run_reference = transfer_wire + at_wire + fixed
limit_kb = image_size // 1024 + 8 * 1024

segments = report['setup']['total_segments']
print(f"Image: {image_size} bytes ({image_kind}), {segments} segments sent (mode {report['mode']}), "
      f"received intact by the handset")
print("Transfer (first setup request -> finish reply)")
print(f"  frame bytes on the line   {frame_bytes:>12,}")
print(f"  wire time at {baud}     {transfer_wire:>12.2f} s")
print(f"  measured                  {transfer_measured:>12.2f} s")
print(f"  ratio measured/wire       {transfer_measured / transfer_wire:>12.4f}")
print(f"  of it, reply -> next request: {sum(turnaround):.2f} s, "
      f"{1000 * sum(turnaround) / max(len(turnaround), 1):.1f} ms per request, the first write after the "
      f"setup response {1000 * (turnaround[1] if len(turnaround) > 1 else 0):.0f} ms (log stamps in ms)")
print(f"  upgrader's share: (wire + reply -> next request) / wire {(transfer_wire + sum(turnaround)) / transfer_wire:.4f}")
print("Whole run (START -> finish reply: port search, AT dialogue, transfer)")
print(f"  wire time, frames + AT    {transfer_wire + at_wire:>12.2f} s")
for wait, ms, n in waits:
    if n:
        print(f"    fixed wait {n:>3} x {ms:>5} ms  {wait}")
print(f"  reference (wire + waits)  {run_reference:>12.2f} s")
print(f"  measured                  {run_measured:>12.2f} s   (process until exit: {(end_ns - start_ns) / 1e9:.2f} s)")
print(f"  ratio measured/reference  {run_measured / run_reference:>12.4f}")
print(f"vzmini-cli: processor time {cpu_s:.2f} s, {1000 * cpu_s / max(segments, 1):.2f} ms per segment; "
      f"peak own memory (RssAnon) {own_kb:,} KiB of image + 8 MiB = {limit_kb:,} KiB ({own_kb / limit_kb:.4f}); "
      f"peak resident with the shared libraries' pages {peak_kb:,} KiB ({peak_kb / limit_kb:.4f})")
with open(f"{work}/summary.tsv", "a") as f:
    f.write("\t".join(str(x) for x in (name, frame_bytes, f"{transfer_wire:.2f}", f"{transfer_measured:.2f}",
            f"{transfer_measured / transfer_wire:.4f}", f"{(transfer_wire + sum(turnaround)) / transfer_wire:.4f}",
            f"{1000 * sum(turnaround) / max(len(turnaround), 1):.2f}",
            f"{1000 * cpu_s / max(segments, 1):.2f}", f"{own_kb / limit_kb:.4f}", f"{peak_kb / limit_kb:.4f}")) + "\n")

PY
}

run "1 firmware, prepared ahead, low latency" firmware yes 1
run "2 firmware, one at a time, low latency" firmware no 1
run "3 firmware, prepared ahead, 16 ms timer" firmware yes 16
run "4 firmware, prepared ahead, low latency, --compression best" firmware yes 1 --compression best
run "5 mostly erased, prepared ahead, low latency" erased yes 1
run "6 mostly erased, one at a time, low latency" erased no 1

echo
echo "== Side by side"
python3 - "$work/summary.tsv" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
print(f"{'run':<62} {'frame bytes':>12} {'wire s':>8} {'measured s':>10} {'ratio':>7} {'share':>7} {'turn ms':>7} "
      f"{'cpu ms/seg':>10} {'own/limit':>9} {'rss/limit':>9}")
for name, fb, wire, meas, ratio, share, turn, cpu, own_ratio, rss_ratio in rows:
    print(f"{name:<62} {int(fb):>12,} {wire:>8} {meas:>10} {ratio:>7} {share:>7} {turn:>7} {cpu:>10} {own_ratio:>9} "
          f"{rss_ratio:>9}")
by = {r[0][0]: r for r in rows}
if "1" in by and "4" in by:
    print(f"--compression best against zlib's default: frame bytes {int(by['4'][1]) / int(by['1'][1]):.4f}, "
          f"transfer time {float(by['4'][3]) / float(by['1'][3]):.4f}")
if "1" in by and "3" in by:
    print(f"low latency against the 16 ms timer: transfer time {float(by['1'][3]) / float(by['3'][3]):.4f} "
          f"({float(by['3'][3]) - float(by['1'][3]):.2f} s saved)")
PY
