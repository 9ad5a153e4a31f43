#!/usr/bin/env python3
"""Fault drill: the real application against a job runner that misbehaves.

For each case the drill builds a throwaway home with its own label, copies the bundle, puts a
wrapper in front of the bundle's launchctl, signs the bridge in with a stand-in account, loads
the agent's job, and starts the application (offscreen). The wrapper behaves normally at first,
misbehaves for the middle of the run, and behaves again at the end. Meanwhile the drill asks the
running application to reopen its window every 100 ms over its single-instance socket (the
application is started without a session bus, so it listens there) and times the round trip: the
longest round trip is the longest main-thread stall.

Reported per case: the longest and median stall, the rows over time (from KIVU_ROWS_LOG), the
agent commands "ensure" and "restart" that started, and processes left behind.

Usage: bench/fault_drill.py [--bundle PATH] [--seconds N]
"""

import argparse
import hashlib
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

CASES = {
    "hangs": 'exec sleep 100000',
    "answers after 4 s": 'sleep 4; exec "$real" "$@"',
    "children hang": 'sleep 100000 & exec "$real" "$@"',
}

WRAPPER = r"""#!/bin/sh
real="$(dirname "$0")/launchctl.real"
parent="$(tr '\0' ' ' < /proc/$PPID/cmdline 2>/dev/null)"
echo "$(date +%s.%N) $1 | $parent" >> "$DRILL_DIR/launchctl.log"
mode="$(cat "$DRILL_DIR/mode" 2>/dev/null)"
if [ "$1" = print ] && [ "$mode" = fault ]; then
  {fault}
fi
exec "$real" "$@"
"""


def socket_path(run_dir, label):
    digest = hashlib.sha256(label.encode()).hexdigest()[:16]
    return os.path.join(run_dir, f"kivu-rfid-bridge-{os.getuid()}-{digest}")


def reopen_round_trip(path, timeout=10.0):
    start = time.monotonic()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(path)
        s.sendall(b"reopen\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(16)
            if not chunk:
                break
            answer += chunk
    if answer != b"ok\n":
        raise RuntimeError(f"unexpected answer {answer!r}")
    return (time.monotonic() - start) * 1000.0


def processes_under(root):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and (root in args or args.startswith("sleep 100000")):
            found.append((int(pid), args))
    return found


def run_case(name, fault, bundle, seconds):
    root = tempfile.mkdtemp(prefix="kivu-drill-")
    home = os.path.join(root, "home")
    run_dir = os.path.join(root, "run")
    os.makedirs(home)
    os.makedirs(run_dir, mode=0o700)
    label = "com.kivu.drill." + hashlib.sha256(root.encode()).hexdigest()[:8]
    # No session bus: the application then answers on its single-instance socket, which the drill
    # times (on a bus it would answer the same request there).
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=run_dir, KIVU_RFID_LABEL=label,
               DRILL_DIR=root, QT_QPA_PLATFORM="offscreen", KIVU_ROWS_LOG=os.path.join(root, "rows.log"),
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/kivu-drill-no-bus")
    copy = os.path.join(root, "Kivu RFID Bridge.app")
    shutil.copytree(bundle, copy, symlinks=True)
    helpers = os.path.join(copy, "Contents", "Helpers")
    os.rename(os.path.join(helpers, "launchctl"), os.path.join(helpers, "launchctl.real"))
    with open(os.path.join(helpers, "launchctl"), "w") as f:
        f.write(WRAPPER.replace("{fault}", fault))
    os.chmod(os.path.join(helpers, "launchctl"), 0o755)
    mode = os.path.join(root, "mode")
    with open(mode, "w") as f:
        f.write("normal")

    support = os.path.join(home, "Library", "Application Support", label)
    os.makedirs(support, exist_ok=True)
    with open(os.path.join(support, "credentials.json"), "w") as f:
        f.write('{"user_email":"drill@example.org","org_name":"Drill"}')
    app = os.path.join(copy, "Contents", "MacOS", "Kivu RFID Bridge")
    subprocess.run([app, "ensure"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    process = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = socket_path(run_dir, label)
    started = time.monotonic()
    stalls = []  # (seconds since the fault began, round trip in ms)
    phases = [(10.0, "normal"), (seconds, "fault"), (15.0, "normal")]
    fault_window = (None, None)
    try:
        while not os.path.exists(path) and time.monotonic() - started < 20:
            time.sleep(0.05)
        clock = time.monotonic()
        for length, phase in phases:
            with open(mode, "w") as f:
                f.write(phase)
            if phase == "fault":
                fault_window = (time.time(), None)
            end = time.monotonic() + length
            while time.monotonic() < end:
                at = time.time()
                try:
                    stalls.append((at, reopen_round_trip(path)))
                except (OSError, RuntimeError) as error:
                    stalls.append((at, 10000.0))
                    print(f"  reopen failed: {error}", file=sys.stderr)
                time.sleep(0.1)
            if phase == "fault":
                fault_window = (fault_window[0], time.time())
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()

    # What the application's supervisor started: an agent "ensure" or "restart" shows as the
    # agent calling the job runner.
    commands = []
    with open(os.path.join(root, "launchctl.log")) as f:
        for line in f:
            stamp, rest = line.split(" ", 1)
            verb, parent = rest.split(" | ", 1)
            words = parent.split()
            for word in ("ensure", "restart"):
                if word in words and float(stamp) >= fault_window[0] - 0.5:
                    commands.append((float(stamp) - fault_window[0], word, verb))
    started_commands = sorted({(round(t), w) for t, w, _ in commands})

    time.sleep(1.0)
    # The agent's job and its runner are meant to run on; what the probes started is not.
    leftovers = [p for p in processes_under(root) if " print " in p[1] or p[1].startswith("sleep 100000")]

    rows = []
    try:
        with open(env["KIVU_ROWS_LOG"]) as f:
            for line in f:
                stamp, *cells = line.rstrip("\n").split("\t")
                rows.append((int(stamp) / 1000.0 - fault_window[0], cells))
    except OSError:
        pass

    subprocess.run([os.path.join(helpers, "launchctl.real"), "bootout", f"gui/{os.getuid()}/{label}"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    for pid, _ in processes_under(root):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    shutil.rmtree(root, ignore_errors=True)

    print(f"== launchctl print {name} (fault for {seconds:.0f} s between t=0 and t={seconds:.0f})")
    # The first seconds are the application starting (window, fonts, first refresh); the stalls
    # that matter here are those of a running window, before, during and after the fault.
    warm = [(at, ms) for at, ms in stalls if at - fault_window[0] >= -7.0]
    trips = [ms for _, ms in warm]
    worst = sorted(warm, key=lambda s: -s[1])[:3]
    print(f"  start-up: first reopen answered after {stalls[0][1]:.1f} ms, longest in the first 3 s "
          f"{max(ms for at, ms in stalls if at - fault_window[0] < -7.0):.1f} ms")
    print(f"  reopen round trip from t=-7 s on: max {max(trips):.1f} ms, median {statistics.median(trips):.1f} ms, "
          f"{len(trips)} samples; longest at " +
          ", ".join(f"t={at - fault_window[0]:+.1f} s ({ms:.0f} ms)" for at, ms in worst))
    print("  rows (t, headline, bridge, reader, event, account):")
    for t, cells in rows:
        print(f"    {t:7.1f}  " + " | ".join(cells))
    print("  ensure/restart started after the fault began: " +
          (", ".join(f"{w} at {t:+d} s" for t, w in started_commands) or "none"))
    print("  processes left behind: " + (", ".join(f"{pid} {args}" for pid, args in leftovers) or "none"))
    return max(trips), started_commands, leftovers, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--bundle", default=os.path.join(here, "..", "build", "Kivu RFID Bridge.app"))
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--case", choices=sorted(CASES), action="append")
    args = parser.parse_args()
    ok = True
    for name in args.case or CASES:
        worst, commands, leftovers, rows = run_case(name, CASES[name], os.path.abspath(args.bundle), args.seconds)
        bridges = {cells[1] for t, cells in rows if t >= 0 and len(cells) > 1}
        healthy = bridges <= {"Running"}
        ok &= worst < 50 and not commands and not leftovers and healthy
    print("targets met" if ok else "targets NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
