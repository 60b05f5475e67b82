#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
echo
echo "Tarnwick is built: $root/build/app/tarnwick"
echo "It can show and change its settings from the command line; see what it can do:"
echo
exec "$root/build/app/tarnwick" --help "$@"
