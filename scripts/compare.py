#!/usr/bin/python3
"""The measurements of scripts/compare.sh, which prepares the session (X server, session bus,
tray host, notification server, sound server) and runs this with:

    compare.py --tarnwick PROGRAM --work DIR --notifications LOG [--starts N]

For each program, one after the other:
  1. start to the first frame: process start to the first viewable window of the program
     (polled every 10 ms); the first start after installation counts as cold, then the median
     of N starts;
  2. memory with the window open: RSS and PSS (smaps_rollup) summed over the process tree;
  3. CPU while one 2-minute timer runs, started by the program's own means: utime + stime
     of the tree (its waited-for children included) over one minute;
  4. the end of that timer against the wall clock: the moment the program announces the end
     minus (moment the timer was started + 2 minutes).
Prints one table with the ratios peer / Tarnwick.
"""
import argparse
import datetime
import os
import queue
import signal
import statistics
import subprocess
import sys
import threading
import time

from Xlib import X, display, error

POLL_SECONDS = 0.010
TIMER_SECONDS = 120
CPU_FROM_SECONDS = 5  # after the start of the timer: the start's own work is left out
CPU_SECONDS = 60
END_WATCH_FROM = TIMER_SECONDS - 10
END_WATCH_UNTIL = TIMER_SECONDS + 30
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024


# --- The X server ----------------------------------------------------------------------------

class Screen:
    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root

    def windows(self, classes, min_size):
        """Viewable windows (at any depth: tray icons sit inside the tray host) whose WM_CLASS
        names one of `classes`, at least min_size pixels each way: {id: (x, y, w, h)}."""
        found = {}
        pending = [self.root]
        while pending:
            window = pending.pop()
            try:
                children = window.query_tree().children
            except error.XError:
                continue
            for child in children:
                pending.append(child)
                try:
                    if child.get_attributes().map_state != X.IsViewable:
                        continue
                    wm_class = child.get_wm_class()
                    if not wm_class or not (set(wm_class) & classes):
                        continue
                    geometry = child.get_geometry()
                    if geometry.width < min_size or geometry.height < min_size:
                        continue
                    origin = child.translate_coords(self.root, 0, 0)
                    found[child.id] = (-origin.x, -origin.y, geometry.width, geometry.height)
                except error.XError:
                    continue
        return found

    def wait_for_window(self, classes, min_size, deadline, ignore=()):
        """Polls every 10 ms; returns (monotonic time seen, id, geometry) or None."""
        while time.monotonic() < deadline:
            for wid, geometry in self.windows(classes, min_size).items():
                if wid not in ignore:
                    return time.monotonic(), wid, geometry
            time.sleep(POLL_SECONDS)
        return None


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def click(geometry, x, y, repeat=1):
    """A click at window coordinates, as the pointer does it (XTEST)."""
    xdotool("mousemove", geometry[0] + x, geometry[1] + y)
    xdotool("click", "--repeat", repeat, "1")


def type_text(text):
    xdotool("type", "--delay", 5, text)


# --- Processes -------------------------------------------------------------------------------

def process_tree(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    tree, pending = [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending.extend(children.get(current, []))
    return tree


def cpu_ticks(pids):
    """utime + stime (+ those of waited-for children) of the processes, in clock ticks."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += sum(int(value) for value in fields[11:15])
        except OSError:
            continue
    return total


def memory_kb(pids):
    """(RSS, PSS) summed over the processes, in KiB."""
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            continue
    return rss, pss


def stop(process):
    if process.poll() is not None:
        return
    for pid in reversed(process_tree(process.pid)):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        for pid in process_tree(process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()


# --- End signals -----------------------------------------------------------------------------

class Notifications:
    """The notification server's log: WALL_CLOCK<TAB>APP<TAB>SUMMARY lines."""

    def __init__(self, path):
        self.path = path

    def first_after(self, wall_time):
        try:
            with open(self.path) as log:
                for line in log:
                    parts = line.rstrip("\n").split("\t")
                    if float(parts[0]) >= wall_time:
                        return float(parts[0])
        except (OSError, ValueError, IndexError):
            pass
        return None


class SoundStreams:
    """New playback streams on the sound server (pactl subscribe), with their wall-clock times."""

    def __init__(self):
        self.times = []
        self.process = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            if "'new' on sink-input" in line:
                self.times.append(time.time())

    def between(self, start, end):
        return [t for t in self.times if start <= t <= end]

    def close(self):
        self.process.terminate()


# --- The programs ----------------------------------------------------------------------------

class Program:
    """One program under measurement; subclasses start its timer and see its end."""
    name = ""
    classes = set()
    min_size = 100

    def __init__(self, args, home):
        self.args = args
        self.home = home
        os.makedirs(home, exist_ok=True)

    def environment(self):
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_CONFIG_HOME=f"{self.home}/.config", XDG_DATA_HOME=f"{self.home}/.local/share",
                   XDG_CACHE_HOME=f"{self.home}/.cache", XDG_STATE_HOME=f"{self.home}/.local/state")
        return env

    def command(self):
        raise NotImplementedError

    def timer_command(self):
        return self.command()

    def launch(self, command=None):
        return subprocess.Popen(command or self.command(), env=self.environment(), stdout=subprocess.DEVNULL,
                                stderr=open(f"{self.home}/stderr.log", "a"), start_new_session=True)

    def prepare(self):
        pass

    def start_timer(self, geometry):
        """Starts a timer of TIMER_SECONDS; returns the wall-clock time it was asked for."""
        raise NotImplementedError

    def end_time(self, started, context):
        """The wall-clock time the end was announced, or None."""
        raise NotImplementedError

    def promised_end(self):
        """The wall-clock time the program itself says its timer ends, when it tells."""
        return None


class Tarnwick(Program):
    name = "Tarnwick"
    classes = {"tarnwick"}

    def environment(self):
        env = super().environment()
        env.update(TARNWICK_DATA_DIR=f"{self.home}/data", TARNWICK_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent")
        return env

    def command(self):
        return [self.args.tarnwick]

    def start_timer(self, geometry):
        # A link, as the desktop passes it: the running window takes it over the bus.
        started = time.time()
        subprocess.run([self.args.tarnwick, f"ovrintalvano://setseconds/{TIMER_SECONDS}"], env=self.environment(),
                       check=True)
        return started

    def end_time(self, started, context):
        # The end is spoken: the last utterance that begins in the watched span ("Time is up."
        # follows the count-down of the last seconds).
        streams = context.sound.between(started + END_WATCH_FROM, started + END_WATCH_UNTIL)
        return streams[-1] if streams else None

    def promised_end(self):
        # The ending time it stores when the count-down starts (to resume after a restart).
        value = self.setting("expectedEndingTime").strip('"')
        try:
            return datetime.datetime.fromisoformat(value.replace("Z", "+00:00")).timestamp()
        except ValueError:
            return None

    def setting(self, key):
        result = subprocess.run([self.args.tarnwick, "--get", key], env=self.environment(), capture_output=True,
                                text=True)
        return result.stdout.strip()


class GnomeClocks(Program):
    name = "GNOME Clocks"
    classes = {"org.gnome.clocks"}

    def environment(self):
        env = super().environment()
        env["GSETTINGS_BACKEND"] = "keyfile"
        return env

    def command(self):
        return ["gnome-clocks"]

    def prepare(self):
        # One timer of two minutes on its page, as the user leaves it after making it once.
        for schema, key, value in (("org.gnome.clocks", "timers", f"[{{'duration': <{TIMER_SECONDS}>, 'name': <'Tea'>}}]"),
                                   ("org.gnome.clocks.state.window", "panel-id", "timer")):
            subprocess.run(["gsettings", "set", schema, key, value], env=self.environment(), check=True)

    def start_timer(self, geometry):
        time.sleep(1)
        started = time.time()
        click(geometry, geometry[2] // 2, 228)  # the timer's start button, under its face
        return started

    def end_time(self, started, context):
        return context.notifications.first_after(started + END_WATCH_FROM)


class KTimer(Program):
    name = "KTimer"
    classes = {"ktimer"}

    def command(self):
        return ["ktimer"]

    def prepare(self):
        self.end_log = f"{self.home}/job-ended.log"
        self.end_script = f"{self.home}/job.sh"
        with open(self.end_script, "w") as script:
            script.write(f"#!/bin/sh\ndate +%s.%N >> {self.end_log}\n")
        os.chmod(self.end_script, 0o755)

    def start_timer(self, geometry):
        # A new job in its settings window: the command it runs at the end (which writes the
        # time), 0 h 2 min 0 s, then its start button.
        time.sleep(1)
        click(geometry, 492, 23)
        time.sleep(0.3)
        for x, y, text in ((274, 195, self.end_script), (184, 226, str(TIMER_SECONDS // 60)),
                           (294, 226, str(TIMER_SECONDS % 60))):
            click(geometry, x, y, repeat=2)
            xdotool("key", "ctrl+a")
            type_text(text)
            xdotool("key", "Tab")
        time.sleep(0.3)
        started = time.time()
        click(geometry, 460, 195)
        return started

    def end_time(self, started, context):
        try:
            with open(self.end_log) as log:
                times = [float(line) for line in log if line.strip()]
        except OSError:
            return None
        times = [t for t in times if t >= started + END_WATCH_FROM]
        return times[0] if times else None


class KTeaTime(Program):
    name = "KTeaTime"
    classes = {"kteatime"}
    min_size = 16  # it lives in the tray: its icon is its window

    def command(self):
        return ["kteatime"]

    def timer_command(self):
        return ["kteatime", "--time", str(TIMER_SECONDS), "--name", "Tea"]

    def end_time(self, started, context):
        return context.end_window


# --- Measuring -------------------------------------------------------------------------------

class Context:
    def __init__(self, args):
        self.screen = Screen()
        self.notifications = Notifications(args.notifications)
        self.sound = SoundStreams()
        self.end_window = None


def first_frame(program, context):
    """Milliseconds from process start to the first viewable window, or None."""
    begin = time.monotonic()
    process = program.launch()
    seen = context.screen.wait_for_window(program.classes, program.min_size, begin + 30)
    stop(process)
    return None if seen is None else (seen[0] - begin) * 1000


def run_timer(program, context):
    """(rss_kb, pss_kb, cpu_percent, end_error_seconds, (promised_end - started, end - promised_end));
    None for what could not be seen."""
    context.end_window = None
    launched_at = time.time()
    process = program.launch(program.timer_command())
    seen = context.screen.wait_for_window(program.classes, program.min_size, time.monotonic() + 30)
    if seen is None:
        stop(process)
        return None, None, None, None, None
    _, _, geometry = seen
    if isinstance(program, KTeaTime):
        started = launched_at  # its command line starts the tea
    else:
        time.sleep(2)
        started = program.start_timer(geometry)
    shown = set(context.screen.windows(program.classes, 1))

    time.sleep(max(0.0, started + 3 - time.time()))
    rss, pss = memory_kb(process_tree(process.pid))
    promised = program.promised_end()
    time.sleep(max(0.0, started + CPU_FROM_SECONDS - time.time()))
    before = cpu_ticks(process_tree(process.pid))
    time.sleep(CPU_SECONDS)
    after = cpu_ticks(process_tree(process.pid))
    cpu_percent = 100.0 * (after - before) / CLOCK_TICKS / CPU_SECONDS

    time.sleep(max(0.0, started + END_WATCH_FROM - time.time()))
    if isinstance(program, KTeaTime):
        # Its end is a window of its own that pops up by the tray.
        remaining = started + END_WATCH_UNTIL - time.time()
        popup = context.screen.wait_for_window(program.classes, 1, time.monotonic() + remaining, ignore=shown)
        context.end_window = None if popup is None else time.time() - (time.monotonic() - popup[0])
    else:
        time.sleep(max(0.0, started + END_WATCH_UNTIL - time.time()))
    end = program.end_time(started, context)
    stop(process)
    own = None if promised is None or end is None else (promised - started - TIMER_SECONDS, end - promised)
    return rss, pss, cpu_percent, None if end is None else end - (started + TIMER_SECONDS), own


def ratio(peer, tarnwick):
    if peer is None or tarnwick is None or tarnwick == 0:
        return "—"
    return f"{peer / tarnwick:.2f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarnwick", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--notifications", required=True)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--only", default="", help="comma-separated program names (for trying the script)")
    args = parser.parse_args()
    context = Context(args)

    programs = [Tarnwick(args, f"{args.work}/tarnwick"), GnomeClocks(args, f"{args.work}/gnome-clocks"),
                KTimer(args, f"{args.work}/ktimer"), KTeaTime(args, f"{args.work}/kteatime")]
    if args.only:
        wanted = {name.strip().lower() for name in args.only.split(",")}
        programs = [p for p in programs if p.name.lower() in wanted or p.name.lower() == "tarnwick"]
    results = {}
    for program in programs:
        print(f"Measuring {program.name}…", file=sys.stderr, flush=True)
        program.prepare()
        starts = [first_frame(program, context) for _ in range(args.starts)]
        seen = [s for s in starts if s is not None]
        rss, pss, cpu, end_error, own = run_timer(program, context)
        results[program.name] = {
            "cold": starts[0], "median": statistics.median(seen) if seen else None, "starts": starts,
            "rss": rss, "pss": pss, "cpu": cpu, "end": end_error, "own": own}
        print(f"  starts (ms): {' '.join('—' if s is None else f'{s:.0f}' for s in starts)}", file=sys.stderr,
              flush=True)
    context.sound.close()

    rows = [
        ("Cold start to first frame", "cold", lambda v: f"{v:.0f} ms", False),
        (f"Start to first frame, median of {args.starts}", "median", lambda v: f"{v:.0f} ms", False),
        ("Resident memory, window open (RSS)", "rss", lambda v: f"{v / 1024:.1f} MiB", False),
        ("Proportional memory, window open (PSS)", "pss", lambda v: f"{v / 1024:.1f} MiB", False),
        (f"CPU, one timer running, {CPU_SECONDS} s", "cpu", lambda v: f"{v:.2f} %", False),
        ("End of timer vs wall clock", "end", lambda v: f"{v:+.2f} s", True),
    ]
    names = [p.name for p in programs]
    width = max(len(r[0]) for r in rows)
    header = f"{'':{width}}" + "".join(f" | {name:>12}" for name in names) + \
        "".join(f" | {name + ' / T':>16}" for name in names[1:])
    print(header)
    print("-" * len(header))
    for label, key, shown, absolute in rows:
        line = f"{label:{width}}"
        for name in names:
            value = results[name][key]
            line += f" | {'—' if value is None else shown(value):>12}"
        base = results["Tarnwick"][key]
        for name in names[1:]:
            value = results[name][key]
            if absolute:
                value = None if value is None else abs(value)
                base_value = None if base is None else abs(base)
            else:
                base_value = base
            line += f" | {ratio(value, base_value):>16}"
        print(line)
    print()
    print("Ratios are peer / Tarnwick: above 1, Tarnwick is ahead (less time, memory, CPU or error).")
    print("Cold = the first start after installation (fresh home; the page cache cannot be dropped here).")
    delay = Tarnwick(args, f"{args.work}/tarnwick").setting("EnableInitialDelay")
    print(f"Tarnwick's end is its spoken \"Time is up.\" (EnableInitialDelay is {delay}).", end=" ")
    own = results["Tarnwick"]["own"]
    if own:
        print(f"The ending time it stored at the start was {own[0]:+.2f} s from the request's 2 minutes (the "
              f"link's entry delay and the initial delay, by design); the spoken end came {own[1]:+.2f} s "
              "after that stored time.")
    else:
        print("Its stored ending time could not be read.")
    print("The peers' ends: GNOME Clocks its notification, KTimer its job's command, KTeaTime its pop-up window.")


if __name__ == "__main__":
    main()
