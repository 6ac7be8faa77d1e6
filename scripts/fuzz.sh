#!/usr/bin/env bash
# Fuzzes the reader and the recording entry points for a given time:
#   scripts/fuzz.sh [SECONDS]     (default 60)
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), starts from the seed corpus in
# tests/fuzz/corpus and reports executions, coverage and findings, then the
# end of the fuzzer's log. Inputs that crash or fail a check are kept in
# build/fuzz/findings; the run fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
build_log=$(mktemp)
if ! cmake --build --preset fuzz --target split_fuzzer >"$build_log" 2>&1; then
  tail -n 40 "$build_log"
  rm -f "$build_log"
  echo "fuzz: the fuzzer did not build"
  exit 1
fi
rm -f "$build_log"

work=build/fuzz/run
rm -rf "$work" build/fuzz/findings
mkdir -p "$work/corpus" build/fuzz/findings
log="$work/fuzz.log"
status=0
# FUZZ_SEED and FUZZ_RUNS make a run repeatable: the same mutations, as
# many as FUZZ_RUNS (SECONDS still bounds it), whatever the machine's speed.
# FUZZ_TIMEOUT is the seconds one input may take (default 10); the test
# command gives a loaded machine more.
repeatable=()
[ -n "${FUZZ_SEED:-}" ] && repeatable+=(-seed="$FUZZ_SEED")
[ -n "${FUZZ_RUNS:-}" ] && repeatable+=(-runs="$FUZZ_RUNS")
build/fuzz/tests/fuzz/split_fuzzer -max_total_time="$seconds" "${repeatable[@]}" \
  -print_final_stats=1 -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 \
  -artifact_prefix=build/fuzz/findings/ \
  "$work/corpus" tests/fuzz/corpus >"$log" 2>&1 || status=$?

# The summary comes from whatever the log holds, also when the fuzzer
# stopped before its first coverage line.
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
findings=$(find build/fuzz/findings -type f | wc -l)
inputs=$(find "$work/corpus" -type f | wc -l)
echo "fuzz: ${seconds}s, ${executions:-0} executions, ${coverage:-no coverage line}," \
     "corpus $inputs inputs, $findings findings, fuzzer exit status $status"
echo "-- end of $log"
tail -n 40 "$log"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  echo "fuzz: FAILED"
  exit 1
fi
