#!/usr/bin/env bash
# Builds the benchmark and trc natively and, when
# the Windows build works, for Windows; runs both (Windows under Wine), then
# scripts/memory.sh for the peak memory of trc and TrSplitFile, and writes
# their tables to bench/results.md.
#   scripts/bench.sh               both builds
#   scripts/bench.sh --native-only
# BENCH_NATIVE_ARGS and BENCH_WINE_ARGS replace the benchmark's size options;
# BENCH_BUILD_ROOT builds the presets below that directory instead of build/;
# BENCH_RESULTS writes another file than bench/results.md; BENCH_BIG=1 makes
# the large recording of the memory table 4 GiB instead of 256 MiB;
# BENCH_DIR is where the benchmark writes its recordings and outputs (by
# default a directory in /dev/shm, a file system in memory, when there is
# one, so that the figures are the split's and not the disk's).
# Takes a few minutes natively and about five more under Wine. When the outputs
# of the library, its floor and the fast split differ, results.md says so at
# the top and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
results=${BENCH_RESULTS:-bench/results.md}
work=$(mktemp -d)
# The Wine run's scratch directory and its link, once made.
wine_dirs=()
trap 'rm -rf "$work" "${wine_dirs[@]}"' EXIT

# Every case is the median of at least five runs; small records cost an
# open and a close each, so their recording is smaller. The targets of trc
# split, end to end, are the median of eleven: a started program's time
# varies more.
native_args=${BENCH_NATIVE_ARGS:-"--size-mib 64 --small-size-mib 16 --reps 5 --target-reps 11"}
# Every open is a round trip to the Wine server (about 200 us): smaller
# recordings there, and TrSplitFile's per-record opens on small records
# smaller still (0.5 MiB is some 9,400 records, 2 s a run); no 70,000 tags,
# as every one of them is a file created through the server. The Wine
# table's heading says so.
wine_args=${BENCH_WINE_ARGS:-"--size-mib 4 --small-size-mib 0.5 --reps 5 --target-mib 4 --tags 16,33,1000"}
failed=()

build_root=${BENCH_BUILD_ROOT:-$root/build}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Configures and builds the benchmark and trc of a preset; false when the
# benchmark does not build.
build() {
  local preset=$1 dir=$build_root/$1
  echo "== building $preset in $dir" >&2
  cmake --preset "$preset" -B "$dir" >"$work/$preset.log" 2>&1 || return 1
  cmake --build "$dir" --target trlog_bench >>"$work/$preset.log" 2>&1 || return 1
  cmake --build "$dir" --target trc >>"$work/$preset.log" 2>&1 ||
    echo "   trc does not build for $preset; its rows are left out" >&2
  local memory=(split_memory)
  [ "$preset" = native ] && memory+=(peak_memory)
  cmake --build "$dir" --target "${memory[@]}" >>"$work/$preset.log" 2>&1 ||
    echo "   the memory programs do not build for $preset; their rows are left out" >&2
}

scratch_root=${BENCH_DIR:-}
if [ -z "$scratch_root" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch_root=/dev/shm
fi
scratch=()
[ -n "$scratch_root" ] && scratch=(--dir "$scratch_root/trlog-bench-$$")
scratch_fs=$(df -T "${scratch_root:-${TMPDIR:-/tmp}}" 2>/dev/null | awk 'NR == 2 {print $2}')

# A recording of real terminal output, made by trc record: a colour
# listing of /usr, the names find gives, and a progress bar redrawn in
# place, as a terminal shows them.
# A second argument divides its size (4: a quarter, for the run under Wine);
# $2 names the directory's suffix too.
record_real() {
  local trc=$1 part=${2:-1} dir=$work/real${2:-}
  mkdir -p "$dir"
  "$trc" record --dir "$dir" -q -- bash -c '
    ls -laR --color=always /usr 2>/dev/null | head -c $((40000000 / '"$part"'))
    find /usr 2>/dev/null | head -c $((12000000 / '"$part"'))
    awk "BEGIN { bar = \"##################################################\";
      for (i = 0; i < 150000 / '"$part"'; i++)
        printf \"\\r\\033[32m[%-50s]\\033[0m %3d%% file %d\", substr(bar, 1, i % 50), i % 100, i
      print \"\" }"' </dev/null >/dev/null 2>&1 || return 1
  ls "$dir"/GR*.trc 2>/dev/null | head -1
}

native_table=
if build native; then
  trc=()
  if [ -x "$build_root/native/tools/trc/trc" ]; then
    trc=(--trc "$build_root/native/tools/trc/trc")
    echo "== recording real terminal output with trc record" >&2
    real=$(record_real "$build_root/native/tools/trc/trc") && [ -n "$real" ] &&
      trc+=(--real "$real")
  fi
  echo "== running natively ($native_args)" >&2
  # shellcheck disable=SC2086
  "$build_root/native/bench/trlog_bench" --label "Native build." $native_args "${trc[@]}" "${scratch[@]}" \
    >"$work/native.md" || failed+=(native)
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
    if [ -f "$exe" ]; then
      trc=(--trc "Z:${exe//\//\\}")
      # A quarter of the native one: trc export --format html of it runs
      # five times.
      [ -x "$build_root/native/tools/trc/trc" ] &&
        real=$(record_real "$build_root/native/tools/trc/trc" 4) && [ -n "$real" ] &&
        trc+=(--real "Z:${real//\//\\}")
    fi
    # The scratch directory in memory, reached through a link in drive C:
    # whose path is upper case all through. TrSplitFile upper-cases the path
    # it splits, and Wine finds a name whose case differs on disk (Z:\DEV\SHM
    # for /dev/shm) by scanning every directory on the way at every open.
    wine_scratch=(--dir "C:\\TRBENCH$$\\BENCH")
    wine_link=${WINEPREFIX:-$HOME/.cache/trlog-wine}/drive_c/TRBENCH$$
    wine_dirs=("$wine_link")
    if [ -n "$scratch_root" ]; then
      wine_dirs+=("$scratch_root/trlog-bench-wine-$$")
      mkdir -p "${wine_dirs[1]}"
      ln -sfn "${wine_dirs[1]}" "$wine_link"
    else
      mkdir -p "$wine_link"
    fi
    echo "== running under Wine ($wine_args)" >&2
    # shellcheck disable=SC2086
    scripts/wine-run "$build_root/windows/bench/trlog_bench.exe" \
      --label "Windows build under $(wine --version 2>/dev/null || echo Wine)." \
      $wine_args "${trc[@]}" "${wine_scratch[@]}" >"$work/wine.raw" || failed+=(Wine)
    rm -rf "${wine_dirs[@]}"
    tr -d '\r' <"$work/wine.raw" >"$work/wine.md"
    wine_table=$(cat "$work/wine.md")
  else
    echo "   the Windows build does not build here; only the native table" >&2
  fi
fi

# Peak memory, after both builds so that the DLL's rows come too.
echo "== peak memory (scripts/memory.sh)" >&2
memory_table=$(BENCH_BUILD_ROOT=$build_root bash scripts/memory.sh) || failed+=(memory)

{
  echo "# Benchmark results"
  echo
  if [ ${#failed[@]} -gt 0 ]; then
    echo "**FAILED** (${failed[*]}): the outputs of the library, its floor and the"
    echo "fast split differ, or the benchmark stopped; see below."
    echo
  fi
  echo "Made by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), on a machine"
  echo "with $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo 2>/dev/null |
    sed 's/.*: //' || echo 'unknown CPU')), Linux $(uname -r)."
  echo "Load average at the start: $load_before; at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "The machine is shared with other work and noisy: the ratios within one"
  echo "run matter, not the absolute figures. Library, floor and fast split run"
  echo "in the same process, in an order that changes from run to run; every"
  echo "figure is the median of at least five runs, and beside each ratio stand"
  echo "the lowest and the highest ratio of single runs: a difference inside that"
  echo "spread is noise. The library, its floor and the fast split are checked"
  echo "to make the same outputs (byte for byte for the fast split, as many"
  echo "bytes for the floor)."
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
  echo "The rows \`trc split ... / cp\` and \`/ plain splitter\` are the targets of"
  echo "\`trc split\` end to end (the program started for every run), each beside"
  echo "its floor, with the target and whether it is met: cp is a copy of the"
  echo "same file through 64 KiB; the plain splitter reads 1 MiB blocks, takes the"
  echo "record heads apart in the buffer, appends each record to its tag's buffer"
  echo "(one share of a 16 MiB budget per tag) and writes a buffer when it is full;"
  echo "its outputs are checked to be the bytes trc split writes, and trc split's"
  echo "to be TrSplitFile's, in every case. The recordings are written in 1 MiB"
  echo "pieces, except the one row that splits a recording as \`TrRecordData\`"
  echo "wrote it (three small writes a record) beside the same bytes rewritten."
  echo "The real terminal output is a recording \`trc record\` made in the same run."
  echo "What a run wrote (trc split's outputs and log, cp's copy) is removed after"
  echo "it is timed. The \`-j\` rows' floor is N copies at once (N processes"
  echo "natively, N threads under Wine)."
  echo "Recordings and outputs lie on the ${scratch_fs:-default} file system${scratch_root:+ ($scratch_root)}."
  echo
  echo "## Native"
  echo
  echo "$native_table"
  if [ -n "$wine_table" ]; then
    echo
    echo "## Windows build under Wine"
    echo
    echo "Smaller than the native run, since every open is a round trip to the"
    echo "Wine server (about 200 us): \`$wine_args\`"
    if [ -z "${BENCH_WINE_ARGS:-}" ]; then
      echo "(recordings of 4 MiB, TrSplitFile's small records 0.5 MiB, the"
      echo "targets' small records 4 MiB; the tag counts 16, 33 and 1,000 only,"
      echo "as 70,000 tags would be 70,000 files created through the server in"
      echo "every run)."
    fi
    echo "The real terminal output is a quarter of the native run's, recorded"
    echo "the same way. Recordings and outputs lie on the same file system as"
    echo "natively, reached through a path in drive C: that is upper case all"
    echo "through (a link), as TrSplitFile upper-cases the path it splits."
    echo "The benchmark starts trc itself (not through cmd), and what natively"
    echo "goes to /dev/null goes to a file in the scratch directory."
    echo "The in-process figures are the ones to read here. Every trc row is"
    echo "dominated by starting a program under Wine (about 60 ms; the rows of"
    echo "trc against cp say what \`trc --help\` alone took), so its share of"
    echo "cp's throughput and the speed-ups of -j say little about trc itself."
    echo
    echo "$wine_table"
  fi
  if [ -n "$memory_table" ]; then
    echo
    echo "## Peak memory"
    echo
    echo "Made by \`scripts/memory.sh\` in the same run: the peak resident memory"
    echo "of each trc run (ru_maxrss of its process, from wait4) and of a host"
    echo "process that calls TrSplitFile (getrusage of itself natively, its peak"
    echo "working set or private bytes under Wine), on recordings made for it in"
    echo "a temporary directory and removed after. Set BENCH_BIG=1 for a large"
    echo "recording of 4 GiB."
    echo
    echo "$memory_table"
  fi
} >"$results"
echo "== wrote $results" >&2
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench.sh: FAILED (${failed[*]}): outputs differ or the benchmark stopped" >&2
  exit 1
fi
