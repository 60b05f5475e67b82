#!/usr/bin/env bash
# Tarnwick beside the timers a Linux user would pick instead — GNOME Clocks, KDE's KTimer and
# KTeaTime — measured in one run under Xvfb (figures, not pass/fail):
#   - start to the first frame (the first viewable window, polled every 10 ms): the first start
#     after installation ("cold"; the page cache cannot be dropped without privileges the
#     script does not assume) and the median of N starts;
#   - memory with the window open: RSS and PSS of the process tree;
#   - CPU while one 2-minute timer runs, over one minute (utime + stime from /proc);
#   - the end of that timer against the wall clock.
# Prints a table with the ratios peer / Tarnwick.
#
#   scripts/compare.sh [PROGRAM]       (default: build/app/tarnwick; COMPARE_STARTS=N, default 5)
#
# Installs the peers and the tools it needs with apt-get (as root, or through sudo). The
# session is private: its own X server, session bus, tray host (trayer), a notification server
# that records when each notification arrives (scripts/compare-notification-server.py) and a
# sound server with a null sink (scripts/with-test-sound-server.sh), so every program speaks,
# rings and notifies as on a desktop. Each program gets its own empty home directory.
# Takes about 3 minutes per program. The machine's other load shows in the figures: run it on
# a quiet machine, or repeat it and compare.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$root/build/app/tarnwick}")"
starts="${COMPARE_STARTS:-5}"

[[ -x "$program" ]] || { echo "No program at $program (build it: cmake --build build --target tarnwick)" >&2; exit 1; }

packages=(gnome-clocks ktimer kteatime xvfb xdotool x11-utils trayer dbus-bin pulseaudio pulseaudio-utils
          python3-xlib python3-gi gir1.2-glib-2.0 gsettings-desktop-schemas libglib2.0-bin)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $EUID -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

source "$root/scripts/private-session.sh"
private_session_begin tarnwick-compare

unset WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
export XDG_SESSION_TYPE=x11

start_private_display

start_private_bus

trayer --edge top --align right --widthtype pixel --width 96 --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)

/usr/bin/python3 "$root/scripts/compare-notification-server.py" "$work/notifications.log" >"$work/notify.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q ready "$work/notify.out" 2>/dev/null && break; sleep 0.1; done

echo "Tarnwick: $program"
echo "Peers: $(dpkg-query -W -f='${Package} ${Version}, ' gnome-clocks ktimer kteatime | sed 's/, $//')"
echo "Display $DISPLAY (Xvfb), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo
"$root/scripts/with-test-sound-server.sh" /usr/bin/python3 "$root/scripts/compare.py" \
  --tarnwick "$program" --work "$work" --notifications "$work/notifications.log" --starts "$starts" \
  ${COMPARE_ONLY:+--only "$COMPARE_ONLY"}
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
