#!/usr/bin/env python3
"""How long a watching station takes to start on a handset that is plugged in, with and
without quiet cables: ports whose upgrade has ended and whose handset has gone from the cable
(its USB serial converter stays), which the station probes about every second ("AT", up to
300 ms without an answer each).

    bench/station_quiet_cables.py [--build DIR] [--quiet N] [--plugs K]

For 0 and then N quiet cables, `vzmini-cli --watch` runs against simulated handsets listed in
a .reg file. The quiet cables are handsets upgraded once, then swapped on their cable with a
gap (ten minutes) that outlasts the measurement. Then K handsets are plugged in one after another; for each, the
time from its port appearing (the simulated handset's link) to the station starting its
upgrade (the station's line "PORT: a handset; upgrading it"), which is where the loop's latency
shows; the upgrade's own first command follows that by the child's start-up, the same with or
without quiet cables.
"""
import argparse
import os
import queue
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCAN_PERIOD_S = 1.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.environ.get("VZ_BUILD_DIR", "build"))
    parser.add_argument("--quiet", type=int, default=24)
    parser.add_argument("--plugs", type=int, default=8)
    args = parser.parse_args()
    build = args.build if os.path.isabs(args.build) else os.path.join(ROOT, args.build)
    subprocess.run(["cmake", "--build", build, "--target", "vzmini-cli", "vzmini-sim", "-j2"], check=True,
                   stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as work:
        os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        image = os.path.join(work, "image.stf")
        package = os.path.join(work, "VZM_v2.15_ML_VL.zip")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "firmware_like_image.py"), str(256 * 1024), image,
                        package], check=True, stdout=subprocess.DEVNULL)
        results = {}
        for quiet in (0, args.quiet):
            results[quiet] = measure(build, work, package, quiet, args.plugs)
        print()
        for quiet, latencies in results.items():
            print(f"{quiet:3d} quiet cables: plug to upgrade started: mean {statistics.mean(latencies):.3f} s, "
                  f"max {max(latencies):.3f} s over {len(latencies)} handsets")
        extra = max(results[args.quiet]) - max(results[0])
        print(f"the {args.quiet} quiet cables add {extra:+.3f} s to the slowest start "
              f"(the bound: one scan period, {SCAN_PERIOD_S:.0f} s)")


class Station:
    """vzmini-cli --watch with its lines read as they come, each with the time it arrived."""

    def __init__(self, build, registry, package):
        self.process = subprocess.Popen(
            [os.path.join(build, "cli", "vzmini-cli"), "--watch", "--registry", registry, "--yes", package],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise SystemExit("station_quiet_cables: the station did not say what was expected in time")
            try:
                at, line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if os.environ.get("VZ_BENCH_TRACE"):
                print(f"   station: {line}", file=sys.stderr)
            if predicate(line):
                return at

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        time.sleep(0.3)
        self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()


def plug(build, work, registry, name, extra):
    link = os.path.join(work, name)
    sim = subprocess.Popen([os.path.join(build, "sim", "vzmini-sim"), "--link", link, "--registry-out", registry,
                            "--registry-append", "--stay"] + extra,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.exists(link):
        if time.monotonic() > deadline:
            raise SystemExit(f"station_quiet_cables: {name} did not come up")
        time.sleep(0.002)
    return sim, link, time.monotonic()


def measure(build, work, package, quiet, plugs):
    registry = os.path.join(work, f"devices-{quiet}.reg")
    with open(registry, "w") as reg:
        reg.write("Windows Registry Editor Version 5.00\n")
    sims = []
    station = Station(build, registry, package)
    try:
        print(f"== {quiet} quiet cables")
        for i in range(quiet):
            sim, link, _ = plug(build, work, registry, f"quiet-{quiet}-{i}",
                                ["--swap-after", "100", "--swap-gap", "600000"])
            sims.append(sim)
        for i in range(quiet):
            station.wait_for(lambda line: ": completed" in line, 120)
        # Every quiet handset has been swapped away and its cable probed silent a few times.
        time.sleep(6)
        latencies = []
        for i in range(plugs):
            sim, link, plugged = plug(build, work, registry, f"new-{quiet}-{i}", [])
            sims.append(sim)
            started = station.wait_for(lambda line: line.split(" ")[0].rstrip(":") == link and line.endswith("upgrading it"), 30)
            latencies.append(started - plugged)
            station.wait_for(lambda line: line.startswith(link + ": completed"), 60)
            time.sleep(random.uniform(0, SCAN_PERIOD_S))  # the next plug at any point of the scan period
        print("   plug to upgrade started: " + " ".join(f"{s:.3f}" for s in latencies) + " s")
        return latencies
    finally:
        station.stop()
        for sim in sims:
            sim.terminate()
        for sim in sims:
            sim.wait()


if __name__ == "__main__":
    main()
