# Sourced by the scripts that measure the program in a desktop session of their own
# (scripts/measure.sh, scripts/compare.sh, bench/startup-with-collections.sh):
#   private_session_begin NAME   a scratch directory $work and the list $pids of what the
#                                script starts, both cleaned up when the script exits;
#   start_private_display        Xvfb on a display it picks, exported as DISPLAY once it answers;
#   start_private_bus            a session bus of its own, exported as DBUS_SESSION_BUS_ADDRESS.

private_session_begin() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
  pids=()
  trap private_session_end EXIT
}

private_session_end() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

start_private_display() {
  command -v Xvfb >/dev/null || { echo "No display and no Xvfb (package xvfb)" >&2; exit 1; }
  # Xvfb picks a free number itself and writes it to fd 3 once it accepts clients.
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  [[ -s "$work/display" ]] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

start_private_bus() {
  local address
  address="$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | head -2)"
  export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$address")"
  pids+=("$(sed -n 2p <<<"$address")")
}
