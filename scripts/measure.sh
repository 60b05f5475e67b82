#!/usr/bin/env bash
# Measures the window of Tarnwick (figures, not pass/fail):
#   - cold start: process start to the first frame of the window (median of 5 starts);
#   - resident memory (VmRSS) with the window open and a quick timer running;
#   - CPU while the quick timer runs, with the window visible and hidden to the tray.
#
#   scripts/measure.sh [PROGRAM]        (default: build/app/tarnwick)
#
# Without a display it starts Xvfb (package xvfb). The tray needs a tray host: under Xvfb the
# script starts trayer (package trayer) when installed; without one, closing the window
# minimizes it instead, which an X server without a window manager ignores, and the hidden
# figure is skipped. Everything runs on a private session bus with its own data directory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$root/build/app/tarnwick}")"
seconds="${MEASURE_SECONDS:-30}"
source "$root/scripts/private-session.sh"
private_session_begin tarnwick-measure

export TARNWICK_DATA_DIR="$work/data"
export TARNWICK_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

if [[ -z "${DISPLAY:-}" ]]; then
  start_private_display
  if command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype pixel --width 64 --height 24 >"$work/trayer.log" 2>&1 &
    pids+=($!)
    sleep 1
  fi
fi

start_private_bus

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Sends WM_DELETE_WINDOW to the window named Tarnwick, as a window manager does for the close
# button (no window manager needed).
close_window() {
  python3 - "$1" <<'PY'
import ctypes, ctypes.util, sys
wid = int(sys.argv[1], 0)
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
display = x.XOpenDisplay(None)
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = wid
event.message.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(display, wid, 0, 0, ctypes.byref(event))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(display)
PY
}

echo "Program: $program"
echo "Display: $DISPLAY$(command -v trayer >/dev/null && pgrep -x trayer >/dev/null && echo ' (trayer as tray host)')"
echo

# 1. Cold start to the first frame.
starts=()
cpus=()
for run in 1 2 3 4 5; do
  rm -rf "$TARNWICK_DATA_DIR"
  TARNWICK_STARTUP_PROBE=1 "$program" 2>"$work/start.log" &
  pid=$!
  for _ in $(seq 200); do grep -q "first frame" "$work/start.log" && break; sleep 0.05; done
  ms="$(sed -n 's/^first frame: \([0-9]*\) ms.*/\1/p' "$work/start.log")"
  cpu="$(sed -n 's/^first frame: .*(\([0-9]*\) ms of CPU).*/\1/p' "$work/start.log")"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  starts+=("${ms:-?}")
  cpus+=("${cpu:-?}")
done
sorted=($(printf '%s\n' "${starts[@]}" | sort -n))
echo "Cold start to first frame: median ${sorted[2]} ms (runs: ${starts[*]} ms; CPU used by then: ${cpus[*]} ms)"

# 2. Memory and CPU with a quick timer of 30 minutes running.
rm -rf "$TARNWICK_DATA_DIR"
"$program" 'ovrintalvano://setminutes/30' 2>"$work/run.log" &
pid=$!
pids+=("$pid")
sleep 4
echo "Resident memory, window open, timer running: $(awk '/VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$pid/status")"

before="$(cpu_ticks "$pid")"
sleep "$seconds"
after="$(cpu_ticks "$pid")"
echo "CPU, timer running, window visible: $(awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$seconds" \
  'BEGIN { printf "%.2f%% of a core (%d ticks in %d s)", 100 * t / hz / s, t, s }')"

window="$(xwininfo -root -tree | awk '/"Tarnwick"/ { print $1; exit }')"
if [[ -z "$window" ]]; then
  echo "CPU, hidden to the tray: skipped (window not found)"
  exit 0
fi
close_window "$window"
sleep 2
state="$(xwininfo -id "$window" | awk '/Map State/ { print $3 }')"
if [[ "$state" != "IsUnMapped" ]]; then
  echo "CPU, hidden to the tray: skipped (no tray host: the window stayed $state)"
  exit 0
fi
before="$(cpu_ticks "$pid")"
sleep "$seconds"
after="$(cpu_ticks "$pid")"
echo "CPU, timer running, hidden to the tray: $(awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$seconds" \
  'BEGIN { printf "%.2f%% of a core (%d ticks in %d s)", 100 * t / hz / s, t, s }')"
echo "Resident memory, hidden: $(awk '/VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$pid/status")"
