#!/usr/bin/env bash
# Fault trials: the real program with one outside service missing or failing at a time, each
# on a private session bus, a private sound server and a data directory of its own:
#   1. no sound server                  2. the sound server killed mid-utterance and restarted
#   3. no session bus                   4. no notification daemon (the window, under Xvfb)
#   5. a read-only data directory       6. a full data directory (both small tmpfs mounts)
#   7. the backup service down, silent or answering junk (the backup client's tests, which
#      run the real client against such servers; signing in needs a browser)
# For each it prints what the user sees (the program's lines), the exit status and whether
# anything was lost, and a verdict line "fault N: ok" or "fault N: FAILED (why)".
#
#   bash scripts/fault-trials.sh [OUT=/tmp/tarnwick-fault-trials]
#
# Mounting the tmpfs needs root (CAP_SYS_ADMIN); without it faults 5 and 6 say so and are
# skipped. Fault 7 needs build/tests/backup_client_tests (cmake --build build --target
# backup_client_tests). Exit 0 when no fault misbehaved.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-/tmp/tarnwick-fault-trials}"
program="${TARNWICK:-$root/build/app/tarnwick}"
[[ -x "$program" ]] || { echo "fault-trials: build the program first ($program)" >&2; exit 2; }
rm -rf "$out"
mkdir -p "$out"
failed=0
passed=0

verdict() {  # N PROBLEM (empty: ok)
  if [[ -z "$2" ]]; then
    echo "fault $1: ok"
    passed=$((passed + 1))
  else
    echo "fault $1: FAILED ($2)"
    failed=$((failed + 1))
  fi
}

show() {  # LABEL FILE: the program's lines, indented
  echo "  $1:"
  grep -v "Failed to set fd limit" "$2" | head -n "${3:-8}" | sed 's/^/    | /'
}

# A private PulseAudio daemon on SOCKET (started again on the same socket after a kill).
start_sound_server() {  # DIR -> sets sound_pid
  local dir="$1"
  mkdir -p "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
    -L "module-null-sink sink_name=test" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/native" \
    >>"$dir/pulseaudio.log" 2>&1 &
  sound_pid=$!
  for _ in $(seq 100); do
    PULSE_SERVER="unix:$dir/runtime/native" pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Runs the program on a private bus; its stdout, stderr and status go to PREFIX.{out,err,status}.
run_program() {  # PREFIX ARGS...
  local prefix="$1"
  shift
  dbus-run-session -- "$program" "$@" >"$prefix.out" 2>"$prefix.err"
  echo $? >"$prefix.status"
}

says() { grep -c "say: " "$1" || true; }

# --- 1. no sound server ------------------------------------------------------------------------
echo "== 1. no sound server: tarnwick --headless 12 with PULSE_SERVER naming no server"
f="$out/1"
mkdir -p "$f/data"
TARNWICK_DATA_DIR="$f/data" PULSE_SERVER="unix:$f/nothing-here" run_program "$f/run" --headless 12
show "stderr" "$f/run.err"
problem=""
[[ $(cat "$f/run.status") == 0 ]] || problem="exit status $(cat "$f/run.status")"
[[ $(says "$f/run.out") -eq 12 ]] || problem="$problem; $(says "$f/run.out") of 12 reminders said"
grep -q "sound" "$f/run.err" || problem="$problem; nothing tells that there is no sound"
echo "  exit status $(cat "$f/run.status"), $(says "$f/run.out") of 12 reminders said (silent)"
verdict 1 "${problem#; }"

# --- 2. the sound server killed mid-utterance and restarted -------------------------------------
echo "== 2. the sound server killed (SIGKILL) during the first utterance, back 3 s later"
f="$out/2"
mkdir -p "$f/data"
start_sound_server "$f/sound" || echo "  (the sound server did not start)"
export_server="unix:$f/sound/runtime/native"
TARNWICK_DATA_DIR="$f/data" PULSE_SERVER="$export_server" \
  dbus-run-session -- "$program" --headless 20 >"$f/run.out" 2>"$f/run.err" &
run_pid=$!
for _ in $(seq 100); do
  grep -q "say: " "$f/run.out" 2>/dev/null && break
  sleep 0.05
done
kill -9 "$sound_pid"
wait "$sound_pid" 2>/dev/null
killed_at=$(date +%s)
sleep 3
start_sound_server "$f/sound"
# The reminders after the restart must reach the new server: Tarnwick's streams appear there.
heard_after=0
for _ in $(seq 200); do
  if PULSE_SERVER="$export_server" pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "Tarnwick"'; then
    heard_after=1
    break
  fi
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$run_pid"
status=$?
kill "$sound_pid" 2>/dev/null
wait "$sound_pid" 2>/dev/null
show "stderr" "$f/run.err"
problem=""
[[ $status == 0 ]] || problem="exit status $status"
[[ $(says "$f/run.out") -eq 12 ]] || problem="$problem; $(says "$f/run.out") of 12 reminders said"
[[ $heard_after == 1 ]] || problem="$problem; no Tarnwick stream on the restarted server"
echo "  exit status $status, $(says "$f/run.out") of 12 reminders said, played on the restarted server: $heard_after"
verdict 2 "${problem#; }"

# --- 3. no session bus -------------------------------------------------------------------------
echo "== 3. no session bus: DBUS_SESSION_BUS_ADDRESS names no bus"
f="$out/3"
mkdir -p "$f/data"
TARNWICK_DATA_DIR="$f/data" DBUS_SESSION_BUS_ADDRESS="unix:path=$f/no-bus" PULSE_SERVER="unix:$f/none" \
  "$program" --headless --no-audio 5 >"$f/run.out" 2>"$f/run.err"
status=$?
show "stderr" "$f/run.err"
problem=""
[[ $status == 0 ]] || problem="exit status $status"
[[ $(says "$f/run.out") -eq 6 ]] || problem="$problem; $(says "$f/run.out") of 6 reminders said"
grep -qi "bus" "$f/run.err" || problem="$problem; nothing tells that there is no session bus"
echo "  exit status $status, $(says "$f/run.out") of 6 reminders said"
verdict 3 "${problem#; }"

# --- 4. no notification daemon (the window) -----------------------------------------------------
echo "== 4. no notification daemon: the window under Xvfb runs a 3 s quick timer to its end"
f="$out/4"
mkdir -p "$f/data"
displayfile="$f/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s "$displayfile" ]] && break; sleep 0.1; done
cat >"$f/window.sh" <<'EOF'
# On the private bus of dbus-run-session, which has no notification daemon.
"$TARNWICK" >"$F/window.out" 2>&1 &
window=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:me.ovrin.Talvano 2>/dev/null | grep -q true && break
  sleep 0.1
done
"$TARNWICK" --start-quick 3
echo "intent: $?" >"$F/intent.status"
sleep 8
# Still answering after the failed notification: a second start goes through.
"$TARNWICK" --start-quick 1m
echo "second intent: $?" >>"$F/intent.status"
sleep 1
kill -TERM $window
wait $window
echo $? >"$F/window.status"
EOF
DISPLAY=":$(head -n1 "$displayfile")" TARNWICK="$program" F="$f" TARNWICK_DATA_DIR="$f/data" \
  PULSE_SERVER="unix:$f/none" timeout 60 dbus-run-session -- bash "$f/window.sh" 2>/dev/null
kill "$xvfb_pid" 2>/dev/null
show "the window's lines" "$f/window.out"
cat "$f/intent.status" | sed 's/^/  /'
problem=""
grep -q "intent: 0" "$f/intent.status" || problem="the first start was not taken"
grep -q "second intent: 0" "$f/intent.status" || problem="$problem; the window stopped answering"
grep -q "Notification authorization granted: 0" "$f/window.out" ||
  problem="$problem; nothing tells that notifications are off"
status=$(cat "$f/window.status" 2>/dev/null || echo none)
[[ $status == 143 || $status == 0 ]] || problem="$problem; the window's exit status $status on SIGTERM"
# Quitting keeps the running timer (the second start) for the next start.
resumed=$(TARNWICK_DATA_DIR="$f/data" timeout 3 "$program" --headless --no-audio 2>/dev/null </dev/null | head -n1)
# (Quit within its two-second initial delay, it may still show the full minute.)
[[ "$resumed" =~ ^(00:5[0-9]|01:00)$ ]] || problem="$problem; the running 1-minute timer resumed as '$resumed'"
echo "  exit status $status on SIGTERM; the quick timer left running resumes at $resumed"
verdict 4 "${problem#; }"

# --- 5 and 6: the data directory on a small tmpfs ----------------------------------------------
seed_settings() {  # DATA: a timer, a chain and a setting worth keeping
  TARNWICK_DATA_DIR="$1" "$program" --add-timer Tea 3m >/dev/null &&
    TARNWICK_DATA_DIR="$1" "$program" --set ReminderSpeed 3 >/dev/null &&
    TARNWICK_DATA_DIR="$1" "$program" --set FeedbackEmailAddress '"kept@example.org"' >/dev/null
}
check_kept() {  # DATA -> problem text (empty when everything is there)
  local p=""
  [[ $(sqlite3 "$1/preferences.sqlite" "PRAGMA integrity_check;" 2>&1) == ok ]] || p="integrity_check failed"
  [[ $(TARNWICK_DATA_DIR="$1" "$program" --get ReminderSpeed) == 3 ]] || p="$p; ReminderSpeed lost"
  [[ $(TARNWICK_DATA_DIR="$1" "$program" --get FeedbackEmailAddress) == '"kept@example.org"' ]] ||
    p="$p; FeedbackEmailAddress lost"
  TARNWICK_DATA_DIR="$1" "$program" --timers | grep -q "^Tea" || p="$p; the timer Tea lost"
  echo "${p#; }"
}

for n in 5 6; do
  f="$out/$n"
  mkdir -p "$f/data"
  if [[ $n == 5 ]]; then
    echo "== 5. a read-only data directory (tmpfs remounted read-only)"
  else
    echo "== 6. a full data directory (a 512 KiB tmpfs filled up)"
  fi
  if ! mount -t tmpfs -o size=512k,mode=0755 tmpfs "$f/data" 2>"$f/mount.err"; then
    echo "  skipped: cannot mount a tmpfs ($(cat "$f/mount.err")); needs root"
    continue
  fi
  seed_settings "$f/data" || echo "  (seeding the settings failed)"
  if [[ $n == 5 ]]; then
    mount -o remount,ro "$f/data"
  else
    dd if=/dev/zero of="$f/data/filler" bs=4k >/dev/null 2>&1
  fi
  TARNWICK_DATA_DIR="$f/data" "$program" --set ReminderSpeed 1 >"$f/set.out" 2>"$f/set.err"
  set_status=$?
  show "tarnwick --set ReminderSpeed 1 (exit $set_status)" "$f/set.err"
  TARNWICK_DATA_DIR="$f/data" "$program" --add-timer Egg 5m >"$f/add.out" 2>"$f/add.err"
  add_status=$?
  show "tarnwick --add-timer Egg 5m (exit $add_status)" "$f/add.err"
  TARNWICK_DATA_DIR="$f/data" PULSE_SERVER="unix:$f/none" run_program "$f/run" --headless --no-audio 4
  show "tarnwick --headless --no-audio 4 (exit $(cat "$f/run.status"), $(says "$f/run.out") said)" "$f/run.err"
  # An advanced timer for three seconds, then Ctrl-C (no bus: this one runs on its own).
  TARNWICK_DATA_DIR="$f/data" PULSE_SERVER="unix:$f/none" DBUS_SESSION_BUS_ADDRESS="unix:path=$f/no-bus" \
    "$program" --headless --no-audio --advanced Tea >"$f/adv.out" 2>"$f/adv.err" &
  adv_pid=$!
  sleep 3
  kill -INT "$adv_pid"
  wait "$adv_pid"
  show "tarnwick --headless --no-audio --advanced Tea, Ctrl-C after 3 s (exit $?)" "$f/adv.err"
  problem=""
  [[ $set_status == 1 ]] || problem="--set exit status $set_status, not 1"
  [[ $add_status == 1 ]] || problem="$problem; --add-timer exit status $add_status, not 1"
  [[ $(cat "$f/run.status") == 0 ]] || problem="$problem; the terminal timer exit status $(cat "$f/run.status")"
  [[ $(says "$f/run.out") -eq 5 ]] || problem="$problem; $(says "$f/run.out") of 5 reminders said"
  grep -q "^Tea: " "$f/adv.out" || problem="$problem; the advanced timer Tea did not run"
  if [[ $n == 5 ]]; then mount -o remount,rw "$f/data"; else rm -f "$f/data/filler"; fi
  kept=$(check_kept "$f/data")
  [[ -z "$kept" ]] || problem="$problem; $kept"
  echo "  after the fault: $([[ -z $kept ]] && echo 'settings, timer and integrity all kept' || echo "$kept")"
  umount "$f/data"
  verdict "$n" "${problem#; }"
done

# --- 7. the backup service down, silent, or answering junk --------------------------------------
echo "== 7. the backup service down, silent or answering junk (the backup client against them)"
tests="$root/build/tests/backup_client_tests"
if [[ -x "$tests" ]]; then
  "$tests" --gtest_filter='*Offline*:*NeverAnswers*:*Junk*' >"$out/7.log" 2>&1
  status=$?
  grep -E "^\[ +(OK|FAILED) +\]" "$out/7.log" | sed 's/^/  /'
  verdict 7 "$([[ $status == 0 ]] || echo "backup_client_tests exit status $status")"
else
  echo "  skipped: build backup_client_tests first"
fi

echo "fault-trials: $passed passed, $failed failed"
exit $((failed > 0))
