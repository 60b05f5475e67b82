#!/usr/bin/env bash
# Draws Quendle's widgets with `quendle --render` into docs/widgets/*.png at scale 2: both kinds
# in the light and the dark appearance, the single widget in each colour, a clock time and the
# compact (circular) widget.
#   scripts/widget-pictures.sh [BUILD_DIRECTORY]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target quendle
quendle="$build/widget/quendle"
out="$root/docs/widgets"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export LC_ALL=C.UTF-8 LANGUAGE=

render() {  # NAME KIND[:FAMILY] CONFIGURATION-JSON
  local name="$1" kind="$2"
  printf '%s\n' "$3" >"$work/$name.json"
  "$quendle" --render "$kind" --config "$work/$name.json" --scale 2 --out "$out/$name-light.png" 2>/dev/null
  "$quendle" --render "$kind" --config "$work/$name.json" --scale 2 --dark --out "$out/$name-dark.png" 2>/dev/null
}

render hybrid HybridShortcutWidget '{}'
render hybrid-custom HybridShortcutWidget \
  '{"button1Duration": 45, "button3Duration": 600, "button6Duration": 5400, "button9Type": 2,
    "button9TargetTime": {"hour": 7, "minute": 5}}'
render single-orange SingleShortcutWidget '{}'
render single-blue SingleShortcutWidget '{"duration": 90, "timeUnit": 2, "color": 1}'
render single-green SingleShortcutWidget '{"duration": 25, "timeUnit": 2, "color": 2}'
render single-pink SingleShortcutWidget '{"duration": 45, "color": 4}'
render single-purple SingleShortcutWidget '{"buttonType": 2, "targetTime": {"hour": 9, "minute": 5}, "color": 5}'
render single-red SingleShortcutWidget '{"duration": 2, "timeUnit": 3, "color": 6}'
render compact SingleShortcutWidget:circular '{"duration": 90, "timeUnit": 2}'
if command -v optipng >/dev/null; then optipng -quiet -o2 "$out"/*.png; fi
echo "Pictures in $out"
