#!/usr/bin/env bash
# Times trc's commands built at an earlier commit against the same commands
# built at HEAD, on the same inputs in one run, and writes the table into the
# section "trc before and after" of bench/results.md (between its two marker
# lines; the rest of the file is left as it is).
#   scripts/bench_before_after.sh [BEFORE [AFTER]]   (default ca578d9 HEAD)
# Both trees are checked out with `git worktree add` below BA_DIR (default
# /tmp/trc-before-after) and only trc is built, natively, in Release; HEAD
# means the last commit, not uncommitted changes. AFTER is built twice: as
# it comes, and without the index (TRLOG_WITH_INDEX=OFF), whose SQLite and
# libpq (with some twenty libraries of its own) the earlier commit did not
# link, so that the start-up cost of those libraries shows apart. BA_RUNS runs of
# every case (default 11), the builds by turns, the first changing from
# run to run. BA_INPUTS is where the inputs and outputs go (default a
# directory in /dev/shm, so that the figures are trc's and not the disk's);
# they stay under 300 MB and are removed at the end, as are the worktrees
# and builds unless BA_KEEP=1. BENCH_RESULTS writes another file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
before_rev=$(git rev-parse --short "${1:-ca578d9}^{commit}")
after_rev=$(git rev-parse --short "${2:-HEAD}^{commit}")
runs=${BA_RUNS:-11}
results=${BENCH_RESULTS:-bench/results.md}
dir=${BA_DIR:-${TMPDIR:-/tmp}/trc-before-after}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
input_root=${BA_INPUTS:-}
if [ -z "$input_root" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then input_root=/dev/shm; else input_root=$dir; fi
fi
work=$(mktemp -d "$input_root/trc-before-after.XXXXXX")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

cleanup() {
  rm -rf "$work"
  if [ "${BA_KEEP:-0}" != 1 ]; then
    for side in before after; do
      [ -d "$dir/src-$side" ] && git -C "$root" worktree remove --force "$dir/src-$side" 2>/dev/null
      rm -rf "$dir/src-$side" "$dir/build-$side"
    done
    rm -rf "$dir/build-after-lean"
    git -C "$root" worktree prune
  fi
}
trap cleanup EXIT

# ---- The two builds ------------------------------------------------------------
# Checks out REV into src-SIDE (kept when it is already there at REV) and
# builds trc (and at HEAD the library, which writes the small records).
build() {
  local side=$1 rev=$2 src=$dir/src-${1%%-*} out=$dir/build-$1 flags=()
  shift 2
  [ "$side" = after-lean ] && flags=(-DTRLOG_WITH_INDEX=OFF -DTRLOG_WITH_POSTGRES=OFF)
  if [ ! -d "$src" ] || [ "$(git -C "$src" rev-parse --short HEAD 2>/dev/null)" != "$rev" ]; then
    [ -d "$src" ] && git worktree remove --force "$src"
    rm -rf "$src" "$out"
    git worktree prune
    git worktree add --detach "$src" "$rev" >/dev/null 2>&1
  fi
  echo "== building trc at $rev ($side) in $out" >&2
  (cd "$src" && cmake --preset native -B "$out" -DCMAKE_BUILD_TYPE=Release \
     -DTRLOG_BUILD_TESTS=OFF -DTRLOG_BUILD_BENCHMARKS=OFF \
     -DTRLOG_BUILD_FUZZERS=OFF "${flags[@]}") >"$dir/$side.log" 2>&1 &&
    cmake --build "$out" -j 4 --target "$@" >>"$dir/$side.log" 2>&1 || {
      cat "$dir/$side.log" >&2
      echo "bench_before_after.sh: trc at $rev does not build" >&2
      exit 1
    }
}
build before "$before_rev" trc
build after "$after_rev" trc trlog
build after-lean "$after_rev" trc
trc_before=$dir/build-before/tools/trc/trc
trc_after=$dir/build-after/tools/trc/trc
trc_lean=$dir/build-after-lean/tools/trc/trc

# ---- The inputs ------------------------------------------------------------------
# Real terminal output, recorded by AFTER's trc record: a colour listing of
# /usr/share and part of /usr/lib, and the names under /usr/include.
echo "== recording real terminal output with trc record" >&2
mkdir -p "$work/real"
"$trc_after" record --dir "$work/real" -q -- bash -c '
  ls -laR --color=always /usr/share 2>/dev/null | head -c 16000000
  ls -laR --color=always /usr/lib 2>/dev/null | head -c 8000000
  find /usr/include 2>/dev/null | head -c 4000000' </dev/null >/dev/null 2>&1
real=$(ls "$work"/real/GR*.trc | head -1)

# Small records as a host program writes them: 64-byte records over 16 tags
# in turn, both directions, one TrRecordData each through AFTER's library;
# once plain and once scrambled (the input of --mode plain).
small_records() {
  python3 - "$dir/build-after/libtrlog.so" "$1" "$2" "$3" <<'EOF'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
directory, scrambled, mib = sys.argv[2].encode(), int(sys.argv[3]), float(sys.argv[4])
if lib.TrSetMonitor(directory, 0, b"bench", scrambled) != 0:
    sys.exit("TrSetMonitor failed")
tags = [b"%d" % t if t < 10 else bytes([ord("A") + t - 10]) for t in range(16)]
datas = [bytes(32 + (i + j) % 95 for j in range(64)) for i in range(95)]
record, written, target = lib.TrRecordData, 0, int(mib * 1024 * 1024)
i = 0
while written < target:
    written += record(tags[i % 16], b"R" if (i // 16) % 2 else b"S", datas[i % 95], 64)
    i += 1
lib.TrEndMonitor(0)
EOF
  ls "$1"/GR*.trc | head -1
}
echo "== writing small records through the library" >&2
mkdir -p "$work/small" "$work/scrambled"
small=$(small_records "$work/small" 0 16)
scrambled=$(small_records "$work/scrambled" 1 16)
size() { stat -c %s "$1"; }
records() { "$trc_after" list "$1" | wc -l; }

# ---- The cases ---------------------------------------------------------------------
# name | input | trc's arguments after the input ("split" cases run in a
# fresh directory holding a hard link to the input) | how the outputs compare
cases=(
  "--help|none|--help|"
  "list|real|list|"
  "list|small|list|"
  "info|real|info|"
  "info|small|info|"
  "cat|real|cat|"
  "cat|small|cat|"
  "export --format asciicast|real|export --format asciicast|"
  "export --format asciicast|small|export --format asciicast|"
  "export --format text|real|export --format text|"
  "export --format html|real|export --format html|"
  "split --mode tag|real|split --mode tag|"
  "split --mode tag|small|split --mode tag|"
  "split --mode stream|real|split --mode stream|"
  "split --mode stream|small|split --mode stream|"
  "split --mode plain|scrambled|split --mode plain|"
)
input_of() { case $1 in none) echo "" ;; real) echo "$real" ;; small) echo "$small" ;; scrambled) echo "$scrambled" ;; esac; }

# Runs one case with one build into out-SIDE-N (its standard output in a
# file, a split's tree in a fresh directory) and prints the seconds taken.
run_case() {
  local trc=$1 input=$2 command=$3 out=$4 start end status=0
  rm -rf "$out"
  mkdir -p "$out"
  local words=($command)
  if [ "${words[0]}" = split ]; then
    ln "$input" "$out/$(basename "$input")"
    start=$EPOCHREALTIME
    "$trc" split "$out/$(basename "$input")" "${words[@]:1}" >"$out.stdout" 2>&1 || status=$?
    end=$EPOCHREALTIME
    rm -f "$out/$(basename "$input")" "$out.stdout"
  elif [ -z "$input" ]; then
    start=$EPOCHREALTIME
    "$trc" "${words[@]}" >"$out/stdout" 2>/dev/null || status=$?
    end=$EPOCHREALTIME
  else
    start=$EPOCHREALTIME
    "$trc" "${words[0]}" "$input" "${words[@]:1}" >"$out/stdout" 2>/dev/null || status=$?
    end=$EPOCHREALTIME
  fi
  [ "$status" = 0 ] || echo "   $trc $command $input: exit status $status" >&2
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}

# How the first outputs of the two builds compare.
compare() {
  local a=$1 b=$2 command=$3
  if diff -r -q "$a" "$b" >/dev/null 2>&1; then
    echo "same bytes"
  elif [ "$command" = "export --format asciicast" ] &&
       cmp -s <(sed -E '1d; s/^\[[0-9.]+, /[/' "$a/stdout") <(sed -E '1d; s/^\[[0-9.]+, /[/' "$b/stdout"); then
    echo "same events; times and header differ"
  else
    echo "differs"
  fi
}

stats() {  # seconds, one a line -> "median min max"
  sort -g | awk '{ a[NR] = $1 } END { printf "%s %s %s\n", a[int((NR + 1) / 2)], a[1], a[NR] }'
}
ms() { awk -v s="$1" 'BEGIN { v = s * 1000; printf (v < 100 ? "%.1f" : "%.0f"), v }'; }

sides=(before after lean)
rows=()
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name which command _ <<<"$entry"
  input=$(input_of "$which")
  echo "== $name (${which}), $runs runs each" >&2
  for side in "${sides[@]}"; do : >"$work/times-$side"; done
  : >"$work/ratios-after"
  : >"$work/ratios-lean"
  for ((n = 0; n < runs; n++)); do
    # The three builds by turns, the first one moving on at every run.
    order=("${sides[@]:n%3}" "${sides[@]:0:n%3}")
    for side in "${order[@]}"; do
      case $side in before) trc=$trc_before ;; after) trc=$trc_after ;; lean) trc=$trc_lean ;; esac
      out=$work/out-$side-$n
      run_case "$trc" "$input" "$command" "$out" >"$work/t-$side"
      cat "$work/t-$side" >>"$work/times-$side"
      # The first run's outputs are compared; the rest are removed at once.
      [ "$n" -gt 0 ] && rm -rf "$out"
    done
    for side in after lean; do
      awk -v b="$(cat "$work/t-before")" -v a="$(cat "$work/t-$side")" \
        'BEGIN { printf "%.6f\n", a / b }' >>"$work/ratios-$side"
    done
  done
  same=$(compare "$work/out-before-0" "$work/out-after-0" "$command")
  diff -r -q "$work/out-after-0" "$work/out-lean-0" >/dev/null 2>&1 ||
    same="$same; without the index: other bytes"
  rm -rf "$work"/out-*-0
  cells=()
  read -r bm bl bh < <(stats <"$work/times-before")
  cells+=("$(ms "$bm") ($(ms "$bl")-$(ms "$bh"))")
  for side in after lean; do
    read -r m l h < <(stats <"$work/times-$side")
    read -r _ rl rh < <(stats <"$work/ratios-$side")
    cells+=("$(ms "$m") ($(ms "$l")-$(ms "$h"))")
    cells+=("$(awk -v a="$m" -v b="$bm" -v l="$rl" -v h="$rh" \
      'BEGIN { printf "%.2fx (%.2f-%.2f)", a / b, l, h }')")
  done
  case $which in
    none) what="-" ;; real) what="real output" ;; small) what="16 tags" ;;
    scrambled) what="16 tags, scrambled" ;;
  esac
  rows+=("| \`trc $name\` | $what | ${cells[0]} | ${cells[1]} | ${cells[2]} | ${cells[3]} | ${cells[4]} | $same |")
  case $command in
    split*|"export --format asciicast") [ "${same%%;*}" = differs ] && failed=1 ;;
  esac
done

# ---- The section of results.md -----------------------------------------------------
section=$work/section.md
{
  echo "<!-- before-after: made by scripts/bench_before_after.sh -->"
  echo "## trc before and after"
  echo
  echo "Made by \`scripts/bench_before_after.sh $before_rev $after_rev\` on $(date -u '+%Y-%m-%d %H:%M UTC'), natively, on"
  echo "$(nproc) processors; load average $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end."
  echo "trc built in Release at $before_rev (before) and at $after_rev (after), and at"
  echo "$after_rev once more without the index (\`-DTRLOG_WITH_INDEX=OFF\`: no SQLite, no"
  echo "libpq, which $before_rev did not link), in one run; every case $runs times with"
  echo "each build, the three by turns, the first changing from run to run; medians"
  echo "in milliseconds with the lowest and highest single run, and the ratio to"
  echo "before of the medians with the lowest and highest ratio of one run's pair"
  echo "(a ratio inside that spread is noise). Every figure is of the whole"
  echo "program, started for every run; \`trc --help\` is that start alone."
  if [ "$failed" = 1 ]; then
    echo
    echo "**FAILED**: a split or the asciicast export gives other bytes after than before."
  fi
  echo
  echo "Inputs, on $(df -T "$work" | awk 'NR == 2 { print $2 }'): real output, $(size "$real") bytes in $(records "$real")"
  echo "records, recorded by $after_rev's \`trc record\` (a colour \`ls -laR\` of /usr/share"
  echo "and part of /usr/lib, \`find /usr/include\`); 16 tags, $(size "$small") bytes in"
  echo "$(records "$small") records of 64 bytes over 16 tags, both directions, one"
  echo "\`TrRecordData\` each through $after_rev's library, and the same scrambled"
  echo "($(size "$scrambled") bytes). Standard output goes to a file; every split"
  echo "writes into a fresh directory."
  echo
  echo "| command | input | before, ms | after, ms | after/before | after without the index, ms | that/before | output |"
  echo "|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "Output: \"same bytes\" when the first run's outputs of before and after are"
  echo "identical (a split's whole tree, with LogonError.txt; the build without"
  echo "the index is checked against after). For the asciicast export of the real"
  echo "output the events' data are compared without their times. Where output"
  echo "differs, work after $before_rev changed it on purpose, and the builds do"
  echo "different work: list's time column and the asciicast's times are true"
  echo "times from the session's facts, info tells more (end, exit status, true"
  echo "times), the text export replays through the new screen model, the HTML"
  echo "page is built from that model's data, and help texts grew. \`split --mode"
  echo "plain\` of an unscrambled recording is left out: after refuses it."
  echo "<!-- /before-after -->"
} >"$section"

touch "$results"
if grep -q '^<!-- before-after' "$results"; then
  awk -v file="$section" '
    /^<!-- before-after/ { while ((getline line < file) > 0) print line; skip = 1; next }
    /^<!-- \/before-after -->/ { skip = 0; next }
    !skip { print }' "$results" >"$work/results.md"
  cp "$work/results.md" "$results"
else
  { echo; cat "$section"; } >>"$results"
fi
cat "$section"
exit "$failed"
