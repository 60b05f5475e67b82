#!/usr/bin/env python3
"""The SIGKILL trials behind scripts/kill-trials.sh (run that: it provides the display, the
private session bus and the test sound server this expects).

    kill-trials.py TRIALS OUT

TARNWICK names the program. Each trial gets a fresh data directory under OUT (kept when the
trial fails). TRIAL_SEED makes the random moments repeatable; KILL_TRIALS_VERBOSE=1 prints what each trial
started, when it killed, and what resumed.
"""
import datetime
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

PROGRAM = os.environ["TARNWICK"]
BUS_NAME = "me.ovrin.Talvano"
QUICK_SECONDS, A1_SECONDS, C1_SECONDS = 600, 300, 600
# A start intent starts its timer half a second after it is taken; the quick timer then holds
# its time for the two-second initial delay.
INTENT_DELAY, QUICK_INITIAL_DELAY = 0.5, 2.0
# The settings the writer stores, in turn.
WRITTEN_KEYS = ["FeedbackEmailAddress", "HelpPageAddress"]


def tarnwick(args, env, timeout=15):
    return subprocess.run([PROGRAM] + args, env=env, capture_output=True, text=True, timeout=timeout)


def bus_name_owned():
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.NameHasOwner", f"string:{BUS_NAME}"], capture_output=True, text=True)
    return "boolean true" in reply.stdout


def wait_until(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


# --- the other application's stream ---------------------------------------------------------------
class OtherApplication:
    """A second client of the sound server playing silence, whose volume Tarnwick ducks."""

    def __init__(self):
        self.process = subprocess.Popen(["pacat", "--playback", "/dev/zero", "--client-name=otherapp",
                                         "--stream-name=music"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: self.stream() is not None, 5)

    def stream(self):
        """(index, volume percent of the first channel) of its sink input, or None."""
        listing = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
        for block in listing.split("Sink Input #")[1:]:
            if 'application.name = "otherapp"' in block:
                index = int(block.split("\n", 1)[0])
                volume = re.search(r"Volume: [^\n]*?(\d+)%", block)
                return index, int(volume.group(1)) if volume else None
        return None

    def volume(self):
        stream = self.stream()
        return stream[1] if stream else None

    def reset(self):
        stream = self.stream()
        if stream:
            subprocess.run(["pactl", "set-sink-input-volume", str(stream[0]), "100%"])

    def stop(self):
        self.process.kill()
        self.process.wait()


# --- the settings writer ------------------------------------------------------------------------
class SettingsWriter(threading.Thread):
    """Stores numbered values with `tarnwick --set` until stopped; remembers per key the last
    value acknowledged (exit 0) and the one in flight."""

    def __init__(self, env):
        super().__init__(daemon=True)
        self.env = env
        self.stopped = threading.Event()
        self.lock = threading.Lock()
        self.process = None
        self.acknowledged = {}
        self.in_flight = {}
        self.refused = []

    def run(self):
        number = 0
        while not self.stopped.is_set():
            number += 1
            key = WRITTEN_KEYS[number % len(WRITTEN_KEYS)]
            value = f"https://example.org/w{number}"
            with self.lock:
                if self.stopped.is_set():
                    return
                self.in_flight[key] = value
                self.process = subprocess.Popen([PROGRAM, "--set", key, json.dumps(value)], env=self.env,
                                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            _, err = self.process.communicate()
            with self.lock:
                if self.process.returncode == 0:
                    self.acknowledged[key] = value
                elif self.process.returncode > 0:
                    self.refused.append(err.strip())
                self.process = None

    def kill(self):
        with self.lock:
            self.stopped.set()
            if self.process:
                self.process.kill()


# --- one trial ------------------------------------------------------------------------------------
def next_clock_time(minutes_ahead):
    """The H:MM a few minutes ahead, and the epoch second it next comes round."""
    moment = datetime.datetime.now() + datetime.timedelta(minutes=minutes_ahead)
    moment = moment.replace(second=0, microsecond=0)
    return f"{moment.hour}:{moment.minute:02d}", moment.timestamp()


def start_window(env, log):
    return subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)


def read_resumed_timers(env, log):
    """Runs the terminal mode until nothing is left to resume; each run shows one kind (quick,
    then advanced, then chain timers) and Ctrl-C stops them so the next run shows the next kind.
    Returns {name: (shown seconds, started at, first seen at)}; the quick timer as "quick"."""
    seen = {}
    for _ in range(4):
        started = time.time()
        run = subprocess.Popen([PROGRAM, "--headless", "--no-audio"], env=env, stdout=subprocess.PIPE,
                               stderr=log, text=True, bufsize=1)
        lines = []
        reader = threading.Thread(target=lambda: [lines.append((time.time(), l.rstrip("\n"))) for l in run.stdout],
                                  daemon=True)
        reader.start()
        # Enough time for the resumed timers' first lines; the window's timers all print at once.
        wait_until(lambda: run.poll() is not None, 2.0)
        if run.poll() is None:
            run.send_signal(signal.SIGINT)
            try:
                run.wait(10)
            except subprocess.TimeoutExpired:
                run.kill()
                run.wait()
        reader.join(5)
        if run.returncode == 2:
            break
        for at, line in lines:
            m = re.match(r"^(?:(\S+): )?(\d+(?::\d\d){1,2})$", line)
            if not m:
                continue
            name = m.group(1) or "quick"
            if name in seen:
                continue
            parts = [int(p) for p in m.group(2).split(":")]
            value = 0
            for p in parts:
                value = value * 60 + p
            seen[name] = (value, started, at)
    return seen


def run_trial(number, template, out, other, rng):
    failures = []
    data = os.path.join(out, f"trial-{number:03d}")
    shutil.copytree(template, data)
    env = dict(os.environ, TARNWICK_DATA_DIR=data)
    log = open(os.path.join(data, "programs.log"), "w")

    clock, a2_ending = next_clock_time(rng.randint(10, 30))
    if tarnwick(["--add-timer", "A2", clock, "--ending-time"], env).returncode != 0:
        return ["could not add A2"]

    window = start_window(env, log)
    if not wait_until(bus_name_owned, 15):
        window.kill()
        return ["the window did not take the bus name"]

    writer = SettingsWriter(env)
    writer.start()
    intents = [("quick", ["--start-quick", str(QUICK_SECONDS)]), ("A1", ["--start-advanced", "A1"]),
               ("A2", ["--start-advanced", "A2"]), ("C1", ["--start-chain", "C1"])]
    rng.shuffle(intents)
    sent = {}  # name -> (requested at, acknowledged at or None)
    stop_intents = threading.Event()
    intent_process = [None]
    intent_lock = threading.Lock()

    def send_intents():
        for name, args in intents:
            if stop_intents.wait(rng.uniform(0, 0.4)):
                return
            with intent_lock:
                if stop_intents.is_set():
                    return
                requested = time.time()
                sent[name] = (requested, None)
                intent_process[0] = subprocess.Popen([PROGRAM] + args, env=env, stdout=log, stderr=log)
            code = intent_process[0].wait()
            with intent_lock:
                if code == 0 and not stop_intents.is_set():
                    sent[name] = (requested, time.time())
                intent_process[0] = None

    sender = threading.Thread(target=send_intents, daemon=True)
    first = time.time()
    sender.start()
    time.sleep(rng.uniform(0.2, 4.0))
    with intent_lock:
        stop_intents.set()
        killed_at = time.time()
        os.killpg(window.pid, signal.SIGKILL)
        writer.kill()
        if intent_process[0]:
            intent_process[0].kill()
    window.wait()
    sender.join(10)
    writer.join(10)

    # The settings file, before anything opens it again.
    check = subprocess.run(["sqlite3", os.path.join(data, "preferences.sqlite"), "PRAGMA integrity_check;"],
                           capture_output=True, text=True)
    if check.stdout.strip() != "ok":
        failures.append(f"integrity_check: {check.stdout.strip()} {check.stderr.strip()}")

    for key in WRITTEN_KEYS:
        got = tarnwick(["--get", key], env)
        value = json.loads(got.stdout) if got.returncode == 0 and got.stdout.strip() else None
        allowed = {writer.acknowledged.get(key), writer.in_flight.get(key)} - {None}
        if key in writer.acknowledged and value not in allowed:
            failures.append(f"setting {key}: {value!r}, acknowledged {writer.acknowledged[key]!r}")
    if writer.refused:
        failures.append(f"the writer was refused: {writer.refused[0]}")

    # The window again: it repairs the ducking, resumes the timers, and quits keeping them.
    window = start_window(env, log)
    if not wait_until(bus_name_owned, 15):
        failures.append("the restarted window did not take the bus name")
    time.sleep(1.0)
    window.terminate()
    try:
        window.wait(15)
    except subprocess.TimeoutExpired:
        failures.append("the restarted window did not quit on SIGTERM")
        os.killpg(window.pid, signal.SIGKILL)
        window.wait()
    if window.returncode not in (0, 128 + signal.SIGTERM, -signal.SIGTERM):
        failures.append(f"the restarted window exited with {window.returncode}")
    volume = other.volume()
    if volume != 100:
        failures.append(f"the other application was left at {volume}% after the restart")
        other.reset()

    # What resumes, against when each acknowledged start came.
    endings = {"quick": (INTENT_DELAY + QUICK_INITIAL_DELAY + QUICK_SECONDS),
               "A1": INTENT_DELAY + A1_SECONDS, "C1": INTENT_DELAY + C1_SECONDS}
    resumed = read_resumed_timers(env, log)
    for name in ["quick", "A1", "A2", "C1"]:
        requested, acknowledged = sent.get(name, (None, None))
        must_run = acknowledged is not None and acknowledged + INTENT_DELAY + 0.1 < killed_at
        may_run = requested is not None
        if name not in resumed:
            if must_run:
                failures.append(f"{name} did not resume (start acknowledged {killed_at - acknowledged:.2f} s "
                                f"before the kill)")
            continue
        if not may_run:
            failures.append(f"{name} resumed though it was never started")
            continue
        shown, started, seen = resumed[name]
        if name == "A2":
            # Set by a clock time: it runs whole seconds from the whole second of its start, so
            # it ends within the second after that clock time.
            ending_low, ending_high = a2_ending, a2_ending + 1
        else:
            ending_low = requested + endings[name]
            ending_high = (acknowledged or killed_at) + endings[name]
        low, high = ending_low - seen, ending_high - started
        if not (low - 1 <= shown <= high + 1):
            failures.append(f"{name} resumed with {shown} s; {low:.1f} to {high:.1f} s were left")
    for name in resumed:
        if name not in ("quick", "A1", "A2", "C1"):
            failures.append(f"{name} resumed though it was never started")
    if os.environ.get("KILL_TRIALS_VERBOSE"):
        started = {n: f"{(a or killed_at) - first:.2f}{'' if a else '?'}" for n, (r, a) in sent.items()}
        print(f"trial {number}: killed at {killed_at - first:.2f} s; acknowledged at {started}; "
              f"resumed {({n: v[0] for n, v in resumed.items()})}; writes {writer.acknowledged}", flush=True)
    volume = other.volume()
    if volume != 100:
        failures.append(f"the other application was left at {volume}% at the end")
        other.reset()

    log.close()
    if not failures:
        shutil.rmtree(data)
    return failures


def make_template(out):
    template = os.path.join(out, "template")
    os.makedirs(template)
    env = dict(os.environ, TARNWICK_DATA_DIR=template)
    chain = os.path.join(out, "chain.json")
    with open(chain, "w") as f:
        json.dump({"repeats": 0, "timers": [{"TimerName": "C1", "TimerFaceValue": C1_SECONDS},
                                            {"TimerName": "C2", "TimerFaceValue": 30}]}, f)
    for args in (["--add-timer", "A1", str(A1_SECONDS)], ["--import-chain", chain],
                 ["--set", "DucksOtherAppVolume", "1"]):
        done = tarnwick(args, env)
        if done.returncode != 0:
            sys.exit(f"kill-trials: {' '.join(args)}: {done.stderr.strip()}")
    return template


def main():
    trials, out = int(sys.argv[1]), sys.argv[2]
    seed = int(os.environ.get("TRIAL_SEED", time.time()))
    rng = random.Random(seed)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    template = make_template(out)
    other = OtherApplication()
    if other.volume() is None:
        sys.exit("kill-trials: the other application's stream did not start")
    passed = failed = 0
    kinds = {}
    try:
        for number in range(1, trials + 1):
            failures = run_trial(number, template, out, other, rng)
            if failures:
                failed += 1
                for failure in failures:
                    print(f"trial {number}: {failure}", flush=True)
                    kind = re.sub(r"[-\d.]+", "N", failure)[:60]
                    kinds[kind] = kinds.get(kind, 0) + 1
            else:
                passed += 1
            if number % 10 == 0:
                print(f"kill-trials: {number} trials, {failed} failed so far", flush=True)
    finally:
        other.stop()
    print(f"kill-trials (seed {seed}): kinds of failure: {json.dumps(kinds)}" if kinds else
          f"kill-trials (seed {seed}): no failure")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
