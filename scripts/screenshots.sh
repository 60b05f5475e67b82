#!/usr/bin/env bash
# Renders the quick timer's screens offscreen, on virtual time, into docs/screenshots/*.png:
# idle in both modes and both themes, a keypad entry, the initial delay's traffic light, a
# running timer with repeats, paused, overtime, the duration choices, full screen, and the
# timer settings screen with its format list, frequency screen and template editor; the
# advanced timers tab idle, running, arranging, with its editors and the emoji picker; the
# timer chains tab idle, running (links lit at a hand-over), editing and its repeat list; the
# emoji picker alone, light and dark, with and without a search; the location history map over
# a local tile server, and with the server unreachable; the device owner's password dialog
# over the window; the settings tab in the window (light, dark, the developer screen, the
# help page) at its default and smallest size; and the account tab signed out, on its setup
# form, signed in, with its backups, the restore sheet and an empty list.
#   scripts/screenshots.sh [BUILD_DIRECTORY]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target tarnwick_screenshots tarnwick_advanced_screenshots tarnwick_chains_screenshots
out="$root/docs/screenshots"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/tests/tarnwick_screenshots" "$out" 2> >(grep -v propagateSizeHints >&2)
QT_QPA_PLATFORM=offscreen "$build/tests/tarnwick_advanced_screenshots" "$out" 2> >(grep -v propagateSizeHints >&2)
QT_QPA_PLATFORM=offscreen "$build/tests/tarnwick_chains_screenshots" "$out" 2> >(grep -v propagateSizeHints >&2)
if command -v optipng >/dev/null; then optipng -quiet -o2 "$out"/*.png; fi
cmake --build "$build" --target tarnwick_emoji_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/tarnwick_emoji_screenshots" "$out" 2> >(grep -v propagateSizeHints >&2)
if command -v optipng >/dev/null; then optipng -quiet -o2 "$out"/emoji-picker-*.png; fi
cmake --build "$build" --target tarnwick_history_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/tarnwick_history_screenshots" "$out" 2> >(grep -v propagateSizeHints >&2)
if command -v optipng >/dev/null; then optipng -quiet -o2 "$out"/history-map-*.png; fi
cmake --build "$build" --target tarnwick_authentication_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/tarnwick_authentication_screenshots" "$out" 2> >(grep -v propagateSizeHints >&2)
cmake --build "$build" --target tarnwick_app_settings_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/tarnwick_app_settings_screenshots" "$out" 2> >(grep -v propagateSizeHints >&2)
if command -v optipng >/dev/null; then optipng -quiet -o2 "$out"/app-settings-*.png; fi
cmake --build "$build" --target tarnwick_account_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/tarnwick_account_screenshots" "$out" 2> >(grep -v propagateSizeHints >&2)
if command -v optipng >/dev/null; then optipng -quiet -o2 "$out"/account-*.png; fi
