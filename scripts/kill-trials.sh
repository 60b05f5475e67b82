#!/usr/bin/env bash
# SIGKILL trials: N times (default 100) the real window (under Xvfb, on a private session bus
# and the private test sound server) runs a quick timer, two advanced timers (one set by
# duration, one by ending time) and a chain timer, started as a voice assistant starts them
# (--start-quick, --start-advanced, --start-chain), while a second process stores settings with
# `tarnwick --set` and another application plays sound that Tarnwick ducks (Reduce Other App
# Volume: while a timer runs). At a random moment all of Tarnwick's processes get SIGKILL.
# Then each trial checks:
#   - the settings file passes `PRAGMA integrity_check` (sqlite3), before anything opens it;
#   - every setting the writer saw acknowledged (exit 0) is there (or the one after it, which
#     was in flight when the kill came);
#   - after a restart of the window (given a second to resume, then quit) every timer whose
#     start was acknowledged resumes with the right remaining time (±1 s), read from the
#     terminal mode's resumed status lines (quick, then advanced, then chain timers);
#   - the other application's stream has its volume back.
#
#   bash scripts/kill-trials.sh [N=100] [OUT=/tmp/tarnwick-kill-trials]
#
# Prints one line per failed check and the totals at the end; exit 0 when every trial passed.
# Needs Xvfb, dbus-run-session, pulseaudio/pactl/pacat and sqlite3 (scripts/packages.txt).
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
trials="${1:-100}"
out="${2:-/tmp/tarnwick-kill-trials}"
export TARNWICK="${TARNWICK:-$root/build/app/tarnwick}"
[[ -x "$TARNWICK" ]] || { echo "kill-trials: build the program first ($TARNWICK)" >&2; exit 2; }

if [[ -z "${PULSE_SERVER:-}" ]]; then
  exec dbus-run-session -- "$root/scripts/with-test-sound-server.sh" "$0" "$@"
fi

# A display of its own: Xvfb picks a free number and writes it to the pipe.
displayfile="$(mktemp)"
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 50); do
  [[ -s "$displayfile" ]] && break
  sleep 0.1
done
display=":$(head -n1 "$displayfile")"
[[ "$display" != ":" ]] || { echo "kill-trials: Xvfb did not start" >&2; exit 2; }
export DISPLAY="$display"

python3 "$root/scripts/kill-trials.py" "$trials" "$out"
