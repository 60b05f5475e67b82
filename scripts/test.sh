#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs the whole test suite. The tests get a
# private D-Bus session bus and, when the sound-server wrapper is present, a private
# PulseAudio daemon with a null sink, so they run the same on a desktop, a server and CI.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/check-layers.sh"
"$root/scripts/build.sh"
run=(ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)")
if [[ -x "$root/scripts/with-test-sound-server.sh" ]]; then
  run=("$root/scripts/with-test-sound-server.sh" "${run[@]}")
fi
exec dbus-run-session -- "${run[@]}"
