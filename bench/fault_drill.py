#!/usr/bin/env python3
"""Fault drill: the real application against a job runner, a writer and a bus that misbehave.

For each case the drill builds a throwaway home with its own label, copies the bundle, signs the
bridge in with a stand-in account, loads the agent's job, and starts the application
(offscreen). Things behave normally at first, misbehave for the middle of the run, and behave
again at the end. Meanwhile the drill asks the running application to reopen its window every
100 ms and times the round trip, and the application notes how late a timer due every 20 ms runs
(KIVU_STALL_LOG): the longest of either is the longest main-thread stall.

Two families of cases:
- launchd (the bundle's job runner): a wrapper in front of the bundle's launchctl whose `print`
  hangs, answers late, leaves a child that never ends, or crashes every time; or a peer writer
  that deletes status.json and writes it anew. The application runs without a session bus and
  answers the reopen request on its single-instance socket.
- systemd (a private user manager, scripts/user-manager.sh; needs root): the manager is stopped
  and started again, or the session bus goes away and comes back. The application answers the
  reopen request on the bus (bench_activate_probe asks it) while that bus is there; the bus goes
  with the manager, and the application does not take its name again on the new one, so from the
  fault on only its timer tells. Once the manager is back, the drill
  removes the agent's unit behind the application's back and times how soon it is ensured again.

Reported per case: the longest and median stall, the rows over time (from KIVU_ROWS_LOG), the
agent commands "ensure" and "restart" that started (from KIVU_AGENT_COMMAND_LOG), and processes
left behind; and whether each case met its targets.

Usage: bench/fault_drill.py [--bundle PATH] [--bench-bin DIR] [--seconds N] [--case NAME]...
"""

import argparse
import hashlib
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

# launchctl print under fault, for the launchd cases.
PRINT_FAULTS = {
    "hangs": 'exec sleep 100000',
    "answers after 4 s": 'sleep 4; exec "$real" "$@"',
    "children hang": 'sleep 100000 & exec "$real" "$@"',
    "always crashes": 'kill -SEGV $$',
}
# A job runner that gives no answer stands for 30 s; then the job counts as not loaded.
NO_ANSWER_PATIENCE = 30.0
SILENT_FAULTS = {"hangs", "answers after 4 s", "always crashes"}

CASES = sorted(PRINT_FAULTS) + ["delete-and-create writer", "manager stopped", "bus dropped"]
SYSTEMD_CASES = {"manager stopped", "bus dropped"}

WRAPPER = r"""#!/bin/sh
real="$(dirname "$0")/launchctl.real"
mode="$(cat "$DRILL_DIR/mode" 2>/dev/null)"
if [ "$1" = print ] && [ "$mode" = fault ]; then
  {fault}
fi
exec "$real" "$@"
"""


def socket_path(run_dir, label):
    digest = hashlib.sha256(label.encode()).hexdigest()[:16]
    return os.path.join(run_dir, f"kivu-rfid-bridge-{os.getuid()}-{digest}")


def bus_name(label):
    digest = hashlib.sha256(label.encode()).hexdigest()[:16]
    return f"app.kivu.RFIDBridge.u{os.getuid()}.l{digest}"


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


class Drill:
    """One case: its home, bundle copy, environment and application."""

    def __init__(self, name, bundle, bench_bin, seconds):
        self.name = name
        self.seconds = seconds
        self.bench_bin = bench_bin
        self.systemd = name in SYSTEMD_CASES
        self.root = tempfile.mkdtemp(prefix="kivu-drill-")
        self.home = os.path.join(self.root, "home")
        self.run_dir = os.path.join(self.root, "run")
        os.makedirs(self.home, mode=0o700)
        os.makedirs(self.run_dir, mode=0o700)
        self.label = "com.kivu.drill." + hashlib.sha256(self.root.encode()).hexdigest()[:8]
        self.commands_log = os.path.join(self.root, "commands.log")
        self.env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=self.run_dir, KIVU_RFID_LABEL=self.label,
                        DRILL_DIR=self.root, QT_QPA_PLATFORM="offscreen",
                        KIVU_ROWS_LOG=os.path.join(self.root, "rows.log"), KIVU_AGENT_COMMAND_LOG=self.commands_log,
                        KIVU_STALL_LOG=os.path.join(self.root, "stalls.log"))
        self.env.pop("XDG_CONFIG_HOME", None)
        self.copy = os.path.join(self.root, "Kivu RFID Bridge.app")
        shutil.copytree(bundle, self.copy, symlinks=True)
        self.helpers = os.path.join(self.copy, "Contents", "Helpers")
        self.app = os.path.join(self.copy, "Contents", "MacOS", "Kivu RFID Bridge")
        self.support = os.path.join(self.home, "Library", "Application Support", self.label)
        self.mode = os.path.join(self.root, "mode")
        self.manager_dir = os.path.join(self.root, "manager")
        self.process = None
        self.events = {}  # what the drill did, by name: seconds since the epoch

        if self.systemd:
            self.env["KIVU_SERVICE_MANAGER"] = "systemd"
            self.manager("start")
            self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.manager_dir}/runtime/bus"
        else:
            # No session bus: the application then answers on its single-instance socket.
            self.env["KIVU_SERVICE_MANAGER"] = "launchd"
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/kivu-drill-no-bus"
            os.rename(os.path.join(self.helpers, "launchctl"), os.path.join(self.helpers, "launchctl.real"))
            with open(os.path.join(self.helpers, "launchctl"), "w") as f:
                f.write(WRAPPER.replace("{fault}", PRINT_FAULTS.get(name, ":")))
            os.chmod(os.path.join(self.helpers, "launchctl"), 0o755)
        self.set_mode("normal")

    def manager(self, verb):
        env = dict(os.environ, KIVU_USER_MANAGER_HOME=self.home,
                   KIVU_USER_MANAGER_ENV="KIVU_AGENT_STATUS_INTERVAL_MS=1000")
        subprocess.run(["bash", os.path.join(SOURCE, "scripts", "user-manager.sh"), verb, self.manager_dir],
                       env=env, check=True, stdout=subprocess.DEVNULL, timeout=60)

    def user_ctl(self, *args):
        env = dict(os.environ, XDG_RUNTIME_DIR=f"{self.manager_dir}/runtime",
                   DBUS_SESSION_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"], HOME=self.home)
        return subprocess.run(["systemctl", "--user", *args], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30).returncode

    def set_mode(self, mode):
        with open(self.mode, "w") as f:
            f.write(mode)

    def start(self):
        os.makedirs(self.support, exist_ok=True)
        with open(os.path.join(self.support, "credentials.json"), "w") as f:
            f.write('{"user_email":"drill@example.org","org_name":"Drill"}')
        subprocess.run([self.app, "ensure"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        os.remove(self.commands_log)  # the drill's own ensure does not count
        self.process = subprocess.Popen([self.app], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()

    def clean_up(self):
        if self.systemd:
            subprocess.run([self.app, "uninstall"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            self.manager("stop")
        else:
            subprocess.run([os.path.join(self.helpers, "launchctl.real"), "bootout",
                            f"gui/{os.getuid()}/{self.label}"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
        for pid, _ in processes_under(self.root):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)

    # -- the faults --------------------------------------------------------------------------------

    def fault_begins(self):
        if self.name == "manager stopped":
            self.manager("stop")
        elif self.name == "bus dropped":
            # The bus and its socket go; the manager stays, without a bus to be reached on.
            self.user_ctl("stop", "dbus.socket", "dbus.service")
        elif self.name == "delete-and-create writer":
            self.writer_stop = threading.Event()
            self.writer = threading.Thread(target=self.delete_and_create, daemon=True)
            self.writer.start()
        else:
            self.set_mode("fault")

    def fault_ends(self):
        if self.name == "manager stopped":
            self.manager("start")
        elif self.name == "bus dropped":
            self.user_ctl("start", "dbus.socket")
        elif self.name == "delete-and-create writer":
            self.writer_stop.set()
            self.writer.join()
        else:
            self.set_mode("normal")

    def delete_and_create(self):
        """A peer writer: every 400 ms the status file is deleted, and 30 ms later written anew."""
        status = os.path.join(self.support, "status.json")
        self.writes = 0
        while not self.writer_stop.wait(0.4):
            try:
                with open(status) as f:
                    content = json.load(f)
            except (OSError, ValueError):
                continue
            os.remove(status)
            time.sleep(0.03)
            content["updated_at"] = time.time()
            with open(status, "w") as f:
                json.dump(content, f)
            self.writes += 1

    def remove_unit_behind_its_back(self):
        """The manager is back and the agent with it: now its unit goes, and healing must follow."""
        unit = f"{self.label}.service"
        self.user_ctl("stop", unit)
        self.user_ctl("disable", unit)
        for name in (unit, f"{self.label}.timer"):
            try:
                os.remove(os.path.join(self.home, ".config", "systemd", "user", name))
            except OSError:
                pass
        self.events["unit removed"] = time.time()
        self.user_ctl("daemon-reload")

    # -- measuring ---------------------------------------------------------------------------------

    def stall_samples(self, seconds):
        """Reopen round trips for `seconds`: (epoch seconds, ms), ms None when unreachable."""
        samples = []
        if self.systemd:
            probe = subprocess.run(
                [os.path.join(self.bench_bin, "bench_activate_probe"), self.env["DBUS_SESSION_BUS_ADDRESS"],
                 bus_name(self.label), "/app/kivu/RFIDBridge", "100", str(seconds)],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=seconds + 60)
            for line in probe.stdout.split("\n"):
                if line:
                    at, ms = line.split()
                    samples.append((int(at) / 1000.0, None if float(ms) < 0 else float(ms)))
            return samples
        path = socket_path(self.run_dir, self.label)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            at = time.time()
            try:
                samples.append((at, reopen_round_trip(path)))
            except (OSError, RuntimeError):
                samples.append((at, None))
            time.sleep(0.1)
        return samples

    def commands(self):
        found = []
        try:
            with open(self.commands_log) as f:
                for line in f:
                    stamp, word = line.split()[:2]
                    if word in ("ensure", "restart"):
                        found.append((int(stamp) / 1000.0, word))
        except (OSError, ValueError):
            pass
        return found

    def timer_lateness(self):
        """(epoch seconds, longest lateness in ms of the second before)."""
        found = []
        try:
            with open(self.env["KIVU_STALL_LOG"]) as f:
                for line in f:
                    stamp, ms = line.split()
                    found.append((int(stamp) / 1000.0, float(ms)))
        except (OSError, ValueError):
            pass
        return found

    def rows(self):
        found = []
        try:
            with open(self.env["KIVU_ROWS_LOG"]) as f:
                for line in f:
                    stamp, *cells = line.rstrip("\n").split("\t")
                    found.append((int(stamp) / 1000.0, cells))
        except OSError:
            pass
        return found


def run_case(name, bundle, bench_bin, seconds):
    drill = Drill(name, bundle, bench_bin, seconds)
    samples = []
    try:
        drill.start()
        if not drill.systemd:
            path = socket_path(drill.run_dir, drill.label)
            waited = time.monotonic()
            while not os.path.exists(path) and time.monotonic() - waited < 20:
                time.sleep(0.05)
        samples += drill.stall_samples(10.0)
        drill.events["fault began"] = time.time()
        drill.fault_begins()
        samples += drill.stall_samples(seconds)
        drill.fault_ends()
        drill.events["fault ended"] = time.time()
        if drill.systemd:
            samples += drill.stall_samples(4.0)
            drill.remove_unit_behind_its_back()
            samples += drill.stall_samples(11.0)
        else:
            samples += drill.stall_samples(15.0)
        drill.stop()
        time.sleep(1.0)
        leftovers = [p for p in processes_under(drill.root) if " print " in p[1] or p[1].startswith("sleep 100000")]
        commands = drill.commands()
        rows = drill.rows()
        lateness = drill.timer_lateness()
    finally:
        drill.clean_up()
    return report(drill, samples, lateness, commands, rows, leftovers)


def report(drill, samples, lateness, commands, rows, leftovers):
    began, ended = drill.events["fault began"], drill.events["fault ended"]
    print(f"== {drill.name} ({'systemd' if drill.systemd else 'launchd'}; fault for {drill.seconds:.0f} s "
          f"from t=0 to t={ended - began:.0f})")
    # The first seconds are the application starting (window, fonts, first refresh); the stalls
    # that matter are those of a running window, before, during and after the fault.
    warm = [(at, ms) for at, ms in samples if at - began >= -7.0 and ms is not None]
    trips = [ms for _, ms in warm]
    unreachable = sum(1 for _, ms in samples if ms is None)
    worst = sorted(warm, key=lambda s: -s[1])[:3]
    print(f"  reopen round trip from t=-7 s on: max {max(trips):.1f} ms, median {statistics.median(trips):.1f} ms, "
          f"{len(trips)} samples ({unreachable} while the application could not be reached); longest at " +
          ", ".join(f"t={at - began:+.1f} s ({ms:.0f} ms)" for at, ms in worst))
    late = [(at, ms) for at, ms in lateness if at - began >= -7.0]
    latest = max(late, key=lambda s: s[1])
    print(f"  20-ms timer on the main thread from t=-7 s on: latest {latest[1]:.1f} ms (at t={latest[0] - began:+.0f} s), "
          f"median of the per-second worst {statistics.median(ms for _, ms in late):.1f} ms, {len(late)} seconds")
    print("  rows (t, headline, bridge, reader, event, account):")
    for t, cells in rows:
        print(f"    {t - began:7.1f}  " + " | ".join(cells))
    after = [(t - began, word) for t, word in commands if t >= began - 0.5]
    print("  ensure/restart started after the fault began: " +
          (", ".join(f"{word} at {t:+.1f} s" for t, word in after) or "none"))
    print("  processes left behind: " + (", ".join(f"{pid} {args}" for pid, args in leftovers) or "none"))

    ok = max(trips) < 50 and latest[1] < 50 and not leftovers
    fault_length = ended - began
    if drill.name in SILENT_FAULTS:
        # Silence keeps the job for 30 s at most; then "ensure", and again every 20 s or more.
        early = [t for t, _ in after if t < NO_ANSWER_PATIENCE]
        ok &= not early and (fault_length <= NO_ANSWER_PATIENCE + 2.5 or any(w == "ensure" for _, w in after))
        first = next((t for t, w in after if w == "ensure"), None)
        print(f"  first ensure after the job runner fell silent: {'none' if first is None else f'{first:.1f} s'}")
    elif drill.systemd:
        removed = drill.events["unit removed"] - began
        away = [t for t, _ in after if t < removed]
        healed = next((t - removed for t, w in after if w == "ensure" and t >= removed), None)
        print(f"  commands while the manager was away or just back: {len(away)}; "
              f"ensure after the unit was removed behind the window's back: "
              f"{'none' if healed is None else f'{healed * 1000:.0f} ms'}")
        ok &= not away and healed is not None and healed <= 2.5
    elif drill.name == "delete-and-create writer":
        # A read because the folder changed never shows the gap; a tick that falls into the 30 ms
        # between delete and create may, for that one refresh, as it always could.
        flaps = []
        for (t, cells), following in zip(rows, rows[1:] + [(ended + 15, None)]):
            if t >= began and len(cells) > 1 and cells[1] == "Starting":
                flaps.append(following[0] - t)
        print(f"  {drill.writes} deletes and creates; the bridge row read \"Starting\" {len(flaps)} times, "
              f"each for at most {max(flaps, default=0) * 1000:.0f} ms")
        ok &= not after and len(flaps) <= drill.writes / 10 and max(flaps, default=0) < 2.5
    else:
        ok &= not after
        bridges = {cells[1] for t, cells in rows if t >= began and len(cells) > 1}
        print(f"  bridge row from the fault on: {', '.join(sorted(bridges)) or 'unchanged'}")
        ok &= bridges <= {"Running"}
    print(f"  {'met' if ok else 'NOT met'}")
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", default=os.path.join(SOURCE, "build", "Kivu RFID Bridge.app"))
    parser.add_argument("--bench-bin", default=os.path.join(SOURCE, "build", "bench"))
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--case", choices=CASES, action="append")
    args = parser.parse_args()
    ok = True
    for name in args.case or CASES:
        if name in SYSTEMD_CASES and os.getuid() != 0:
            print(f"== {name}: skipped (a private user manager needs root)")
            continue
        ok &= run_case(name, os.path.abspath(args.bundle), os.path.abspath(args.bench_bin), args.seconds)
    print("targets met" if ok else "targets NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
