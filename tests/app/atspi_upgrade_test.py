#!/usr/bin/python3
"""The desktop program as assistive technology reaches it: an AT-SPI client answers the start-up
box, finds START, OPEN and EXIT by role and name, reads the status line and the progress bar,
and runs a whole upgrade of a simulated handset through START's action alone.

Usage (on an X display, inside a D-Bus session):
  atspi_upgrade_test.py VZMINI_UPGRADER VZMINI_SIM
"""
import json
import os
import random
import shutil
import ctypes
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)

TIME_SCALE = "0.2"
LIMIT = 60.0


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def wait_for(what, probe, limit=LIMIT):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    fail("no " + what + " within %g s" % limit)


def display_opens():
    """Whether the X server of DISPLAY lets us in with our XAUTHORITY. A socket that takes
    connections is not enough: the server of a display number used just before may still be
    going away and hold the display's abstract socket, which clients try first."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return False
    x11.XCloseDisplay(display)
    return True


def write_firmware(path):
    """200 KiB with the version block a simulated handset with its defaults takes as newer."""
    rng = random.Random(12345)
    image = bytearray(rng.getrandbits(8) for _ in range(200 * 1024))

    def put(offset, text):
        data = text.encode() + b"\0"
        image[offset:offset + len(data)] = data

    put(85, "S9AA0000000 V1.2.3")
    put(1000, "A0712639-C1F7-43ad-887E-42BA1473A4BBVZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ")
    put(1500, "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09")
    put(0x20000 + 2000, "NV_VER1.00")
    with open(path, "wb") as f:
        f.write(image)


def descendants(node):
    """Every accessible object under `node`, breadth first; objects that vanish are skipped."""
    queue = [node]
    while queue:
        current = queue.pop(0)
        yield current
        try:
            queue.extend(c for c in current if c is not None)
        except Exception:
            continue


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.name == name:
                return app
        except Exception:
            pass
    return None


def find(root, role, name=None):
    for node in descendants(root):
        try:
            if node.getRole() == role and (name is None or node.name.replace("_", "") == name):
                return node
        except Exception:
            pass
    return None


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "click" not in names:
        fail("%r offers the actions %r, not click" % (button.name, names))
    action.doAction(names.index("click"))


def main():
    upgrader, sim = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vz-atspi-")
    processes = []
    try:
        firmware = os.path.join(work, "VZM_v2.15_test.stf")
        write_firmware(firmware)
        link, registry, report = (os.path.join(work, n) for n in ("tty", "devices.reg", "report.json"))
        runtime = os.path.join(work, "run")
        os.mkdir(runtime, 0o700)
        processes.append(subprocess.Popen([sim, "--link", link, "--registry-out", registry, "--report", report,
                                           "--time-scale", TIME_SCALE], stdout=subprocess.DEVNULL))
        wait_for("simulated handset", lambda: os.path.islink(link), 10)

        # The display may still be starting when the test begins.
        wait_for("X display %s letting us in" % os.environ.get("DISPLAY"), display_opens, 10)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_RUNTIME_DIR=runtime,
                   VZ_REGISTRY_FILE=registry, NO_AT_BRIDGE="0", GTK_MODULES="gail:atk-bridge")
        program = subprocess.Popen([upgrader, "--time-scale", TIME_SCALE, firmware], env=env)
        processes.append(program)

        def running_application():
            if program.poll() is not None:
                fail("vzmini-upgrader ended with %d before it reached the accessibility bus" % program.returncode)
            return application("vzmini-upgrader")

        app = wait_for("vzmini-upgrader on the accessibility bus", running_application)

        # The start-up box (the battery warning), answered by its button.
        press(wait_for("start-up box's OK", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "OK")))

        buttons = {}
        for name in ("START", "OPEN", "EXIT"):
            buttons[name] = wait_for(name, lambda n=name: find(app, pyatspi.ROLE_PUSH_BUTTON, n))
        status = wait_for("status line reading Ready to Start",
                          lambda: find(app, pyatspi.ROLE_LABEL, "Ready to Start")).name
        start_state = buttons["START"].getState()
        for state in (pyatspi.STATE_ENABLED, pyatspi.STATE_SENSITIVE, pyatspi.STATE_FOCUSABLE):
            if not start_state.contains(state):
                fail("START lacks the state " + pyatspi.stateToString(state))
        bar = wait_for("progress bar", lambda: find(app, pyatspi.ROLE_PROGRESS_BAR))
        if bar.queryValue().currentValue != 0:
            fail("the progress bar does not start at 0")

        press(buttons["START"])
        # START is disabled while the upgrade runs.
        wait_for("START disabled during the upgrade",
                 lambda: not buttons["START"].getState().contains(pyatspi.STATE_SENSITIVE))
        # The upgrade ends with the question to upgrade another phone; "Exit", then "Yes" to the
        # exit question, closes the program.
        press(wait_for("the upgrade-another question's Exit", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Exit"), 90))
        press(wait_for("the exit question's Yes", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Yes")))
        try:
            code = program.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            shown = [(n.getRoleName(), n.name) for n in descendants(app)
                     if n.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG, pyatspi.ROLE_LABEL,
                                        pyatspi.ROLE_PUSH_BUTTON)]
            fail("the program did not end after Exit; it shows %r" % shown)
        if code != 0:
            fail("the program exited with %d" % code)
        processes[0].terminate()
        processes[0].wait(timeout=10)
        with open(report) as f:
            outcome = json.load(f).get("outcome")
        if outcome != "completed":
            fail("the simulated handset reports %r" % outcome)
        print("PASS: START, OPEN and EXIT found by role and name; %r read; upgrade completed" % status)
    finally:
        for p in processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
