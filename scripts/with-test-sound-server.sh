#!/usr/bin/env bash
# Runs a command with a private PulseAudio daemon whose only sink is a null sink named "test"
# (monitor: "test.monitor"), so tests can play sound and capture it without a desktop session,
# as root or not. PULSE_SERVER and XDG_RUNTIME_DIR point the command at that daemon; the daemon
# is stopped afterwards and the command's exit status is returned.
#
#   scripts/with-test-sound-server.sh ctest --test-dir build --output-on-failure
#
# Without the pulseaudio program, or when the daemon does not come up, the command runs
# anyway (one line on stderr says so) and the tests that need a server skip themselves.
set -uo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

if ! command -v pulseaudio >/dev/null 2>&1 || ! command -v pactl >/dev/null 2>&1; then
  echo "with-test-sound-server: pulseaudio or pactl is not installed; running without a sound server" >&2
  exec "$@"
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-sound.XXXXXX")"
mkdir -p "$dir/runtime" "$dir/home"
chmod 700 "$dir/runtime"
socket="$dir/runtime/pulse/native"
daemon_pid=""

stop_daemon() {
  if [[ -n "$daemon_pid" ]] && kill -0 "$daemon_pid" 2>/dev/null; then
    kill "$daemon_pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$daemon_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$daemon_pid" 2>/dev/null
    wait "$daemon_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap stop_daemon EXIT
trap 'exit 130' INT TERM

# The daemon's own state (cookie, stream volumes) goes to the temporary home, not the user's.
env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
  -L "module-null-sink sink_name=test" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
  >"$dir/pulseaudio.log" 2>&1 &
daemon_pid=$!

ready=0
for _ in $(seq 100); do
  if PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1; then
    ready=1
    break
  fi
  kill -0 "$daemon_pid" 2>/dev/null || break
  sleep 0.1
done

if [[ $ready -eq 1 ]]; then
  export PULSE_SERVER="unix:$socket"
  export XDG_RUNTIME_DIR="$dir/runtime"
else
  echo "with-test-sound-server: the private PulseAudio daemon did not start; running without a sound server" >&2
  sed 's/^/  pulseaudio: /' "$dir/pulseaudio.log" | tail -n 5 >&2
fi

"$@"
status=$?
exit $status
