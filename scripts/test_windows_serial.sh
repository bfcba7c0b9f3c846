#!/usr/bin/env bash
# The Windows serial device's own tests (vz_serial_device_win_tests.exe) against COM7, which
# Wine maps to a pseudo-terminal held here. The peer echoes what it receives, answers
# "SPEED?\n" with the speed the product gave the line and hangs up on "HANGUP\n". Run by
# test_windows.sh (WINEPREFIX set, the wineserver up).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:?run by test_windows.sh}"
exec python3 - "$root/build-windows/tests/platform/vz_serial_device_win_tests.exe" "$WINEPREFIX/dosdevices/com7" <<'PY'
import fcntl, os, pty, select, signal, subprocess, sys, termios

program, com_link = sys.argv[1], sys.argv[2]
signal.signal(signal.SIGHUP, signal.SIG_IGN)
# The pseudo-terminal becomes this process's own controlling terminal: otherwise the
# wineserver, which opens it for the program, takes it and its hang-up upsets the server.
os.setsid()
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
if os.path.lexists(com_link):
    os.unlink(com_link)
os.symlink(os.ttyname(slave), com_link)

speeds = {getattr(termios, n): n[1:] for n in dir(termios) if n.startswith("B") and n[1:].isdigit()}
commands = (b"SPEED?\n", b"HANGUP\n")
child = subprocess.Popen(["wine", program, "--gtest_color=no"])
pending = b""
try:
    while child.poll() is None and master >= 0:
        ready, _, _ = select.select([master], [], [], 0.1)
        if not ready:
            continue
        try:
            pending += os.read(master, 65536)
        except OSError:
            continue
        out = b""
        while pending:
            done = next((c for c in commands if pending.startswith(c)), None)
            if done == b"SPEED?\n":
                out += speeds.get(termios.tcgetattr(master)[5], "?").encode() + b"\n"
                pending = pending[len(done):]
            elif done == b"HANGUP\n":
                os.write(master, out)
                out, pending = b"", b""
                os.close(master)
                os.close(slave)
                master = -1
            elif any(c.startswith(pending) for c in commands):
                break  # a command may be on its way
            else:
                out, pending = out + pending[:1], pending[1:]
        if out and master >= 0:
            os.write(master, out)
    status = child.wait(timeout=120)
finally:
    if child.poll() is None:
        child.kill()
    if os.path.lexists(com_link):
        os.unlink(com_link)
sys.exit(status)
PY
