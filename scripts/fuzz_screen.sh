#!/usr/bin/env bash
# Fuzzes the screen model for a given time:
#   scripts/fuzz_screen.sh [SECONDS]     (default 30)
# Builds screen_fuzzer in the fuzz preset (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs it from the seed
# corpus tests/fuzz/screen_corpus, no allocation above 64 MiB allowed.
# Inputs that crash or fail a check are kept in build/fuzz/screen_findings;
# the run fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

cmake --preset fuzz >/dev/null
build_log=$(mktemp)
if ! cmake --build --preset fuzz --target screen_fuzzer >"$build_log" 2>&1; then
  tail -n 40 "$build_log"
  rm -f "$build_log"
  echo "fuzz screen: the fuzzer did not build"
  exit 1
fi
rm -f "$build_log"

work=build/fuzz/screen_run
findings=build/fuzz/screen_findings
rm -rf "$work" "$findings"
mkdir -p "$work/corpus" "$findings"
log="$work/fuzz.log"
status=0
# FUZZ_SEED and FUZZ_RUNS make a run repeatable: the same mutations, as
# many as FUZZ_RUNS, whatever the machine's speed. FUZZ_TIMEOUT is the
# seconds one input may take (default 10).
# FUZZ_JUDGE=0 leaves out the judge of the lines (tests/support/
# screen_oracle.*): the crash, bound and order checks stay.
[ "${FUZZ_JUDGE:-1}" = 0 ] && export TRC_SCREEN_JUDGE=0
repeatable=()
[ -n "${FUZZ_SEED:-}" ] && repeatable+=(-seed="$FUZZ_SEED")
[ -n "${FUZZ_RUNS:-}" ] && repeatable+=(-runs="$FUZZ_RUNS")
build/fuzz/tests/fuzz/screen_fuzzer -max_total_time="$seconds" "${repeatable[@]}" \
  -print_final_stats=1 -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=1024 -malloc_limit_mb=64 \
  -artifact_prefix="$findings/" \
  "$work/corpus" tests/fuzz/screen_corpus >"$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
found=$(find "$findings" -type f | wc -l)
echo "fuzz screen: ${seconds}s, ${executions:-0} executions, $found findings," \
     "fuzzer exit status $status"
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  tail -n 40 "$log"
  echo "fuzz screen: FAILED"
  exit 1
fi
