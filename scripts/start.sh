#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and Quendle (its desktop widgets), makes Tarnwick
# the handler of ovrintalvano:// links for the current user, and starts it: the window where
# there is a display, else a ten-second quick timer in the terminal. Arguments go to the
# program (for instance a link).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
program="$root/build/app/tarnwick"
"$root/scripts/install-desktop-file.sh" "$program"
echo

echo "Quendle, the shortcut widgets, is built too: start it with $root/build/widget/quendle &"
echo

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Starting Tarnwick: $program"
  echo "(close the window while a timer runs and it goes on in the tray)"
  exec "$program" "$@"
fi

echo "No display here: the quick timer in the terminal, ten seconds (Ctrl-C stops it)."
echo
status=0
"$program" --headless "${@:-10}" || status=$?
cat <<HELP

Others to try:
  $program --headless 90          # 90 seconds; also 5m, 1h30m, 1:30, 1:00:00
  $program --headless --lang fr 2m
  $program --headless --no-audio 5   # real timing, nothing played
  $program --headless 'ovrintalvano://settargettime/7:30'
  $program --headless              # resume a quick timer that was left running
  $program --help
HELP
exit "$status"
