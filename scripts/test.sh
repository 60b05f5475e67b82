#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs the whole test suite, in stages:
#   release  the layer check, the release build in build/ (the one scripts/start.sh runs) and
#            every test;
#   asan     the tests that need no window, built in build-asan under AddressSanitizer (with
#            LeakSanitizer) and UndefinedBehaviorSanitizer;
#   tsan     the tests of the threaded parts, built in build-tsan under ThreadSanitizer;
#   fuzz     the libFuzzer targets, built with clang in build-fuzz, each run over its seed corpus.
# The tests get a private D-Bus session bus and, when the sound-server wrapper is present, a
# private PulseAudio daemon with a null sink, so they run the same on a desktop, a server and CI.
# Each stage prints its wall time; the first stage that fails ends the run with its status.
#
#   scripts/test.sh [--only STAGE]...      all stages by default
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
all_stages=(release asan tsan fuzz)
stages=()
usage="usage: $0 [--only $(IFS='|'; echo "${all_stages[*]}")]..."
while [[ $# -gt 0 ]]; do
  case "$1" in
    --only)
      [[ $# -ge 2 && " ${all_stages[*]} " == *" $2 "* ]] || { echo "$usage" >&2; exit 2; }
      stages+=("$2")
      shift 2
      ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ ${#stages[@]} -gt 0 ]] || stages=("${all_stages[@]}")
jobs="$(nproc)"

# Runs a command with the private session bus and sound server the tests expect.
with_test_services() {
  local wrapper=()
  if [[ -x "$root/scripts/with-test-sound-server.sh" ]]; then
    wrapper=("$root/scripts/with-test-sound-server.sh")
  fi
  dbus-run-session -- "${wrapper[@]}" "$@"
}

# The test programs of one sanitizer build: their targets are built (and with them only the
# libraries and helper programs they need), and their cases run. OPTIMIZATION is the compiler's
# -O level: AddressSanitizer builds at -O0 compile three times faster than at -O1 and find the
# same faults; ThreadSanitizer keeps -O1, as its tests time real sound output.
sanitizer_stage() {
  local dir="$1" sanitizers="$2" optimization="$3"
  shift 3
  local programs=("$@")
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="$optimization -g" -DTARNWICK_SANITIZE="$sanitizers" \
    -DTARNWICK_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/$dir" -j "$jobs" --target "${programs[@]}"
  local pattern
  pattern="^($(IFS='|'; echo "${programs[*]}"))\\."
  with_test_services ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" -R "$pattern"
}

# Every finding fails the test; third-party faults we have read are listed in scripts/sanitizers/.
suppressions="$root/scripts/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$suppressions/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$suppressions/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

stage_release() {
  "$root/scripts/check-layers.sh"
  "$root/scripts/build.sh"
  with_test_services ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
}

# Every test program that does not run the tarnwick program: the logic from the engine to the
# desktop's services and the backup service, and the window's screens and shell offscreen (the
# programs that run the tarnwick program stay with the release stage, to keep the whole run
# within CI's time).
asan_programs=(
  core_tests settings_tests reminder_settings_tests engine_tests voice_model_tests voice_tests
  quicktimer_tests chain_tests collection_tests link_tests backup_tests backup_client_tests
  synced_database_tests account_tests cloud_tests quendle_model_tests quendle_command_tests
  platform_tests language_names_tests speech_platform_tests device_effects_tests ducking_tests
  ducking_logic_tests pam_authentication_tests wakeness_controller_tests location_service_tests
  location_platform_tests desktop_dbus_tests lifecycle_tests notification_authorization_tests
  starting_area_tests
  screens_tests timer_settings_tests emoji_picker_tests advanced_timers_tests chains_screen_tests
  location_history_tests app_settings_tests account_screens_tests quendle_view_tests
  quendle_host_tests window_shell_tests intents_bus_tests desktop_link_tests
)
stage_asan() { sanitizer_stage build-asan address,undefined -O0 "${asan_programs[@]}"; }

# The threaded parts: the dispatch queues (core), the speech queue (voice model), speech and
# sound output on the sound server's thread, ducking against private sound servers, and the
# backup client's queue (over a transport double: Debian's Qt is not instrumented, and its
# network thread's reference counting shows up as races in Qt's own code).
tsan_programs=(
  core_tests voice_model_tests speech_platform_tests device_effects_tests ducking_logic_tests
  ducking_tests synced_database_tests
)
stage_tsan() { sanitizer_stage build-tsan thread -O1 "${tsan_programs[@]}"; }

stage_fuzz() { "$root/scripts/fuzz.sh" --corpus; }

"$root/scripts/install-deps.sh"
for stage in "${stages[@]}"; do
  echo "== test.sh: stage $stage"
  started=$SECONDS
  set +e
  (set -e; "stage_$stage")
  status=$?
  set -e
  echo "== test.sh: stage $stage took $((SECONDS - started)) s$([[ $status -eq 0 ]] || echo ", FAILED ($status)")"
  [[ $status -eq 0 ]] || exit "$status"
done
