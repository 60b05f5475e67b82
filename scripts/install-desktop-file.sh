#!/usr/bin/env bash
# Installs Tarnwick's desktop entry for the current user, with Exec pointing at the built
# program, and makes it the handler of ovrintalvano:// links, so that
#   xdg-open 'ovrintalvano://setminutes/5'
# starts a five-minute quick timer (in the running Tarnwick, or in a new one).
#
#   scripts/install-desktop-file.sh [PROGRAM]     (default: build/app/tarnwick)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$root/build/app/tarnwick}")"
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"

# A plain path goes into Exec as it is (xdg-open's own launcher does not read quotes); one
# with other characters is quoted, with ", `, $ and \ escaped inside the quotes.
if [[ "$program" =~ ^[A-Za-z0-9_./+-]+$ ]]; then
  exec_program="$program"
else
  exec_program="\"$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\\\&/g')\""
fi
while IFS= read -r line; do
  [[ "$line" == "Exec=tarnwick "* ]] && line="Exec=$exec_program ${line#Exec=tarnwick }"
  printf '%s\n' "$line"
done <"$root/resources/tarnwick.desktop" >"$applications/tarnwick.desktop.tmp"
mv "$applications/tarnwick.desktop.tmp" "$applications/tarnwick.desktop"
echo "Installed $applications/tarnwick.desktop"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" || echo "update-desktop-database failed; links may need a new login" >&2
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default tarnwick.desktop x-scheme-handler/ovrintalvano &&
    echo "ovrintalvano:// links open in Tarnwick ($(xdg-mime query default x-scheme-handler/ovrintalvano))"
else
  echo "xdg-mime is not installed (package xdg-utils): ovrintalvano:// links are not registered" >&2
fi
