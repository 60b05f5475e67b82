#!/usr/bin/env bash
# Generates the application's sounds into resources/sounds/ with sox's synthesiser alone, so
# they carry no third-party material: 22050 Hz, 16-bit, mono WAV, no dither (reproducible).
#
#   ding.wav       a short ring: a struck bell, 1.6 s (partials 1, 2.76 and 5.4 × 880 Hz, the
#                  higher ones dying away sooner)
#   default.wav    the keep-alive loop: one second of a 200 Hz hum at -60 dBFS, barely audible;
#                  a whole number of periods, so it loops without a click
#   tick-tock.wav  an audible tick loop: a 2 kHz tick at 0 s and a 1.3 kHz tock at 1 s, 2 s long
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/resources/sounds"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
format=(-D -r 22050 -c 1 -b 16)

sox "${format[@]}" -n "$tmp/p1.wav" synth 1.6 sine 880 fade h 0.003 1.6 1.55
sox "${format[@]}" -n "$tmp/p2.wav" synth 1.0 sine 2428.8 fade l 0.003 1.0 0.95 pad 0 0.6
sox "${format[@]}" -n "$tmp/p3.wav" synth 0.4 sine 4752 fade l 0.003 0.4 0.38 pad 0 1.2
sox "${format[@]}" -m "$tmp/p1.wav" "$tmp/p2.wav" "$tmp/p3.wav" "$out/ding.wav" norm -3

sox "${format[@]}" -n "$out/default.wav" synth 1.0 sine 200 vol -60 dB

sox "${format[@]}" -n "$tmp/tick.wav" synth 0.03 sine 2000 fade l 0.001 0.03 0.028 pad 0 1 trim 0 22050s
sox "${format[@]}" -n "$tmp/tock.wav" synth 0.04 sine 1300 fade l 0.001 0.04 0.038 pad 0 1 trim 0 22050s
sox "${format[@]}" "$tmp/tick.wav" "$tmp/tock.wav" "$out/tick-tock.wav" norm -6

for f in ding default tick-tock; do
  printf '%-10s %s s\n' "$f" "$(soxi -D "$out/$f.wav")"
done
