#!/usr/bin/env bash
# The real-time soak: 20 advanced timers side by side (10 to 72 minutes, 197 s apart, so they
# end one by one) in one `tarnwick --headless --advanced …` process, and a chain of three timers
# that repeats forever in a second `tarnwick --headless --chain …` process, both speaking to a
# private sound server (scripts/with-test-sound-server.sh), each on its own private session bus.
# Every minute it samples each process's resident memory (VmRSS) and open file descriptors
# from /proc; at the end it stops both with Ctrl-C (SIGINT) and counts the "NAME: say:" lines
# of every timer against the reminding points its schedule has (default frequency
# configuration [10,30,60,300,600,1800], every second from 10 down, the end announcement).
#
#   bash scripts/soak.sh [MINUTES=60] [OUT=/tmp/tarnwick-soak]
#
# Prints the RSS and fd series (first, last, min, max, last-ten-minutes slope) and the missed
# (and surplus) reminders per timer; exit 0 when no reminder was missed. The logs stay in OUT.
set -uo pipefail

minutes="${1:-60}"
out="${2:-/tmp/tarnwick-soak}"
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${TARNWICK:-$root/build/app/tarnwick}"

if [[ -z "${PULSE_SERVER:-}" ]]; then
  exec "$root/scripts/with-test-sound-server.sh" "$0" "$@"
fi
[[ -x "$program" ]] || { echo "soak: build the program first ($program)" >&2; exit 2; }

rm -rf "$out"
mkdir -p "$out/advanced-data" "$out/chain-data"

# --- the timers -----------------------------------------------------------------------------
advanced_names=()
for k in $(seq 0 19); do
  name=$(printf 'S%02d' $((k + 1)))
  seconds=$((600 + k * 197))
  TARNWICK_DATA_DIR="$out/advanced-data" "$program" --add-timer "$name" "$seconds" >/dev/null || exit 1
  advanced_names+=(--advanced "$name")
  echo "$name $seconds" >>"$out/durations.txt"
done
cat >"$out/chain.json" <<'JSON'
{"repeats": -1, "timers": [
  {"TimerName": "C1", "TimerFaceValue": 47},
  {"TimerName": "C2", "TimerFaceValue": 75},
  {"TimerName": "C3", "TimerFaceValue": 128}]}
JSON
printf 'C1 47\nC2 75\nC3 128\n' >>"$out/durations.txt"
TARNWICK_DATA_DIR="$out/chain-data" "$program" --import-chain "$out/chain.json" >/dev/null || exit 1

# --- the two runs, each on its own bus (one Tarnwick per session bus) -----------------------
start_run() {  # NAME DATA-DIR ARGS...
  local name="$1" data="$2"
  shift 2
  TARNWICK_DATA_DIR="$data" setsid dbus-run-session -- \
    sh -c '"$@" & echo $! >"$0"; wait $!; echo "exit status $?" >"$0.status"' "$out/$name.pid" \
    "$program" --headless "$@" >"$out/$name.log" 2>"$out/$name.err" &
}
start_run advanced "$out/advanced-data" "${advanced_names[@]}"
start_run chain "$out/chain-data" --chain C1
for _ in $(seq 50); do
  [[ -s "$out/advanced.pid" && -s "$out/chain.pid" ]] && break
  sleep 0.1
done
advanced_pid=$(cat "$out/advanced.pid")
chain_pid=$(cat "$out/chain.pid")
echo "soak: advanced timers in process $advanced_pid, chain in process $chain_pid, $minutes minutes; logs in $out"

# --- one sample a minute ---------------------------------------------------------------------
sample() {  # PID -> "rss_kib fds"
  local rss fds
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null)
  fds=$(ls "/proc/$1/fd" 2>/dev/null | wc -l)
  echo "${rss:-0} $fds"
}
echo "minute advanced_rss_kib advanced_fds chain_rss_kib chain_fds" >"$out/samples.txt"
for minute in $(seq 0 "$minutes"); do
  [[ $minute -gt 0 ]] && sleep 60
  echo "$minute $(sample "$advanced_pid") $(sample "$chain_pid")" >>"$out/samples.txt"
done

# Ctrl-C stops the timers (their lines drop to 00:00): only the lines before it are counted.
wc -l <"$out/advanced.log" >"$out/advanced.counted"
wc -l <"$out/chain.log" >"$out/chain.counted"
kill -INT "$advanced_pid" "$chain_pid" 2>/dev/null
for _ in $(seq 100); do
  kill -0 "$advanced_pid" 2>/dev/null || kill -0 "$chain_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1

# --- figures ---------------------------------------------------------------------------------
python3 - "$out" <<'PY'
import re, sys
out = sys.argv[1]
CONFIG, THRESHOLD = [10, 30, 60, 300, 600, 1800], 10

def regular(d):
    """Whether displayed time d (1 … duration−1) is a reminding point of the default schedule."""
    if d <= THRESHOLD:
        return True
    bounds = [60, 300, 600, 1800, 3600]
    index = next((i for i, b in enumerate(bounds) if d <= b), 5)
    return d % CONFIG[index] == 0

def reminders_between(low, high):  # reminding points with low <= d <= high
    return sum(1 for d in range(max(low, 1), high + 1) if regular(d))

def seconds_of(clock):
    sign = -1 if clock.startswith('+') else 1
    parts = [int(p) for p in clock.lstrip('+').split(':')]
    value = 0
    for p in parts:
        value = value * 60 + p
    return sign * value

durations = dict(line.split() for line in open(f"{out}/durations.txt"))
durations = {k: int(v) for k, v in durations.items()}
says, ends, last_status = {}, {}, {}
for log in ("advanced", "chain"):
    counted = int(open(f"{out}/{log}.counted").read())
    for line in open(f"{out}/{log}.log", errors="replace").readlines()[:counted]:
        line = line.rstrip("\n")
        m = re.match(r"^(\S+): say: (.*)$", line)
        if m:
            name = m.group(1)
            says.setdefault(name, []).append(m.group(2))
            if m.group(2) == "Time is up.":
                ends[name] = ends.get(name, 0) + 1
                last_status[name] = 0
            continue
        m = re.match(r"^(\S+): (\+?[0-9:]+)$", line)
        if m:
            last_status[m.group(1)] = seconds_of(m.group(2))

missed = surplus = expected_total = 0
rows = []
for name, d in durations.items():
    runs = ends.get(name, 0)
    per_run = 1 + reminders_between(1, d - 1) + 1
    expected = runs * per_run
    shown = last_status.get(name, 0)
    slack = 0
    # A run cut short by the stop: its initial reminder and the points above the last shown
    # second; the point at that second itself may or may not have been spoken.
    if shown > 0:
        expected += 1 + reminders_between(shown + 1, d - 1)
        slack = 1 if regular(shown) else 0
    observed = len(says.get(name, []))
    short = max(0, expected - observed)
    extra = max(0, observed - expected - slack)
    missed += short
    surplus += extra
    expected_total += expected
    rows.append(f"  {name}: {d:5d} s, {runs} ends, last shown {shown:5d} s, expected {expected:5d}"
                f"{'(+1)' if slack else '    '}, said {observed:5d}, missed {short}, surplus {extra}")

samples = [list(map(int, l.split())) for l in open(f"{out}/samples.txt").readlines()[1:]]
def series(col, label):
    values = [s[col] for s in samples if s[col] > 0]
    if not values:
        return f"  {label}: no samples"
    tail = values[-11:]
    slope = (tail[-1] - tail[0]) / max(1, len(tail) - 1)
    return (f"  {label}: first {values[0]}, last {values[-1]}, min {min(values)}, max {max(values)}, "
            f"last-10-minute slope {slope:+.1f}/min ({len(values)} samples)")

print("soak: per timer")
print("\n".join(rows))
print("soak: memory and descriptors")
print(series(1, "advanced RSS KiB"))
print(series(2, "advanced fds"))
print(series(3, "chain RSS KiB"))
print(series(4, "chain fds"))
for log in ("advanced", "chain"):
    try:
        print(f"soak: the {log} run ended: " + open(f"{out}/{log}.pid.status").read().strip())
    except OSError:
        print(f"soak: the {log} run ended: no status")
print(f"soak: {expected_total} reminders expected, {missed} missed, {surplus} surplus")
sys.exit(1 if missed else 0)
PY
