#!/usr/bin/env bash
# Start-up of the window with a full store: 100 advanced timers and 30 chains of 3 timers.
# Prints, for the quick timer's tab and for the advanced timers' tab selected at launch:
#   - cold start: process start to the first frame of the window (median of 5 starts);
#   - resident memory (VmRSS) 3 s after the first frame.
#
#   bench/startup-with-collections.sh [PROGRAM]      (default: build/app/tarnwick)
#
# Without a display it starts Xvfb (package xvfb). Everything runs on a private session bus
# with its own data directory, made once by the program's own commands (--add-timer,
# --import-chain) and kept for every start.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$root/build/app/tarnwick}")"
source "$root/scripts/private-session.sh"
private_session_begin tarnwick-startup

export TARNWICK_DATA_DIR="$work/data"
export TARNWICK_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent"
export PULSE_SERVER="unix:/nonexistent"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

if [[ -z "${DISPLAY:-}" ]]; then
  start_private_display
fi
start_private_bus

# The store.
for i in $(seq 100); do
  "$program" --add-timer "Timer $i" "$((i % 60 + 1))m" >/dev/null
done
for i in $(seq 30); do
  cat >"$work/chain.json" <<JSON
{"repeats": 1, "timers": [
  {"TimerName": "Work $i", "TimerFaceValue": 1500},
  {"TimerName": "Break $i", "TimerFaceValue": 300},
  {"TimerName": "Stretch $i", "TimerFaceValue": 60}]}
JSON
  "$program" --import-chain "$work/chain.json" >/dev/null
done
echo "Program: $program"
echo "Store: $("$program" --timers | grep -vc '^Chain\|^[0-9]*\.[0-9]') advanced timers," \
  "$("$program" --timers | grep -c '^Chain ') chains"

measure() {
  local label="$1" starts=() cpus=() rss=""
  for run in 1 2 3 4 5; do
    TARNWICK_STARTUP_PROBE=1 "$program" 2>"$work/start.log" &
    local pid=$!
    for _ in $(seq 400); do grep -q "first frame" "$work/start.log" && break; sleep 0.05; done
    starts+=("$(sed -n 's/^first frame: \([0-9]*\) ms.*/\1/p' "$work/start.log")")
    cpus+=("$(sed -n 's/^first frame: .*(\([0-9]*\) ms of CPU).*/\1/p' "$work/start.log")")
    if [[ $run == 1 ]]; then
      sleep 3
      rss="$(awk '/VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$pid/status")"
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true
  done
  local sorted=($(printf '%s\n' "${starts[@]}" | sort -n))
  echo "$label: first frame median ${sorted[2]} ms (runs: ${starts[*]} ms; CPU by then: ${cpus[*]} ms);" \
    "resident memory $rss"
}

"$program" --set Preferred 0 >/dev/null
measure "Quick timer tab at launch"
"$program" --set Preferred 1 >/dev/null
measure "Advanced timers tab at launch"
