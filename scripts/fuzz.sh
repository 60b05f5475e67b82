#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer + UndefinedBehaviorSanitizer)
# in their own build directory and runs each for SECONDS seconds, one after the other, starting
# from its seed corpus in fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/<target>/
# (the seeds stay as they are); a crashing input is written to build-fuzz/crashes/<target>/.
# Prints per target the executions, the coverage (cov: edges, ft: features) and the crashes.
#
#
#   scripts/fuzz.sh [SECONDS] [TARGET…]     SECONDS defaults to 60; all targets by default;
#                                           with TARNWICK_FUZZ_RUNS=N a target also stops
#                                           after N executions
#   scripts/fuzz.sh --corpus [TARGET…]       runs each target once over its seed corpus only
#                                           (their `ctest -L fuzz` entries; the test command's stage)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
corpus_only=0
if [[ "${1:-}" == --corpus ]]; then
  corpus_only=1
  seconds=0
else
  seconds="${1:-60}"
fi
shift || true
build="${TARNWICK_FUZZ_BUILD_DIR:-$root/build-fuzz}"

all_targets=(link_fuzzer duration_fuzzer settings_json_fuzzer chain_document_fuzzer
  keyed_archive_fuzzer backup_record_fuzzer cloud_request_fuzzer widget_config_fuzzer
  phrase_table_fuzzer)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is not installed" >&2; exit 2; }
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BUILD_FUZZERS=ON \
    -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF || exit 2
fi
cmake --build "$build" -j"${TARNWICK_FUZZ_JOBS:-2}" --target "${targets[@]}" || exit 2

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-*=false}"
if [[ $corpus_only -eq 1 ]]; then
  exec ctest --test-dir "$build" --output-on-failure -j"${TARNWICK_FUZZ_JOBS:-2}" -L fuzz \
    -R "^($(IFS='|'; echo "${targets[*]}"))_corpus\$"
fi
printf '%-24s %12s %8s %8s %8s\n' target executions cov ft crashes
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  crashes="$build/crashes/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  "$build/fuzz/$target" -max_total_time="$seconds" -runs="${TARNWICK_FUZZ_RUNS:--1}" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$root/fuzz/corpus/$target" \
    >"$log" 2>&1
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  found="$(find "$crashes" -type f | wc -l)"
  [[ "$found" -eq 0 ]] || status=1
  printf '%-24s %12s %8s %8s %8s\n' "$target" "${executions:-?}" "${cov:-?}" "${ft:-?}" "$found"
done
[[ $status -eq 0 ]] || echo "crashing inputs: $build/crashes/ (logs in $build/fuzz-logs/)"
exit $status
