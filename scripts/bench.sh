#!/usr/bin/env bash
# Builds the benchmark (and trc, when the tree has it) natively and, when
# the Windows build works, for Windows; runs both (Windows under Wine) and
# writes their tables to bench/results.md.
#   scripts/bench.sh               both builds
#   scripts/bench.sh --native-only
# BENCH_NATIVE_ARGS and BENCH_WINE_ARGS replace the benchmark's size options;
# BENCH_BUILD_ROOT builds the presets below that directory instead of build/.
# Takes a few minutes natively and a few more under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
results=bench/results.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

native_args=${BENCH_NATIVE_ARGS:-"--size-mib 64 --reps 3 --small-reps 1"}
# Every open is a round trip to the Wine server: smaller recordings there.
wine_args=${BENCH_WINE_ARGS:-"--size-mib 4 --small-size-mib 2 --reps 3"}

build_root=${BENCH_BUILD_ROOT:-$root/build}

# Configures and builds the benchmark of a preset, and trc when the preset
# has that target; false when the benchmark does not build.
build() {
  local preset=$1 dir=$build_root/$1
  echo "== building $preset in $dir" >&2
  cmake --preset "$preset" -B "$dir" >"$work/$preset.log" 2>&1 || return 1
  cmake --build "$dir" --target trlog_bench >>"$work/$preset.log" 2>&1 || return 1
  if cmake --build "$dir" --target help 2>/dev/null | grep -q '^trc:'; then
    cmake --build "$dir" --target trc >>"$work/$preset.log" 2>&1 ||
      echo "   trc does not build for $preset; its rows are left out" >&2
  fi
}

native_table=
if build native; then
  trc=()
  [ -x "$build_root/native/tools/trc/trc" ] &&
    trc=(--trc "$build_root/native/tools/trc/trc")
  echo "== running natively ($native_args)" >&2
  # shellcheck disable=SC2086
  "$build_root/native/bench/trlog_bench" --label "Native build." $native_args "${trc[@]}" \
    >"$work/native.md"
  native_table=$(cat "$work/native.md")
else
  cat "$work/native.log" >&2
  echo "bench.sh: the native benchmark does not build" >&2
  exit 1
fi

wine_table=
if [ "${1:-}" != "--native-only" ]; then
  if build windows; then
    # One process: the Wine server it starts ends by itself after it, and
    # one that other programs use is left alone.
    scripts/wine-run --prefix-ready
    trc=()
    exe=$build_root/windows/tools/trc/trc.exe
    [ -f "$exe" ] && trc=(--trc "Z:${exe//\//\\}")
    echo "== running under Wine ($wine_args)" >&2
    # shellcheck disable=SC2086
    scripts/wine-run "$build_root/windows/bench/trlog_bench.exe" \
      --label "Windows build under $(wine --version 2>/dev/null || echo Wine)." \
      $wine_args "${trc[@]}" | tr -d '\r' >"$work/wine.md"
    wine_table=$(cat "$work/wine.md")
  else
    echo "   the Windows build does not build here; only the native table" >&2
  fi
fi

{
  echo "# Benchmark results"
  echo
  echo "Made by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), on a machine"
  echo "with $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo 2>/dev/null |
    sed 's/.*: //' || echo 'unknown CPU')), Linux $(uname -r)."
  echo "The machine is shared with other work and noisy: the ratios within one"
  echo "run matter (library and floor are measured in the same process, one"
  echo "after the other, repeatedly), not the absolute figures."
  echo
  echo "Floors: for \`TrRecordData\`, the same head, data and trailer written in"
  echo "three writes to a file opened as the recording file is; for \`TrSplitFile\`,"
  echo "its own per-record pattern done with the platform calls alone (open or"
  echo "create the output, move to its end, the record's bytes in as many writes"
  echo "as the split uses, close; a repaired record is also cut off, logged and"
  echo "written again), and a copy of the recording (\`cp\`: read and write through"
  echo "64 KiB). The fast split is \`SplitFile\` with \`KeepingOutputFiles\`, as"
  echo "\`trc split\` runs it. Rerun with \`scripts/bench.sh\`."
  echo
  echo "## Native"
  echo
  echo "$native_table"
  if [ -n "$wine_table" ]; then
    echo
    echo "## Windows build under Wine"
    echo
    echo "$wine_table"
  fi
} >"$results"
echo "== wrote $results" >&2
