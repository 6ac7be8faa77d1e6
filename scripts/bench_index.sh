#!/usr/bin/env bash
# Measures trc index and trc search natively and writes the section "Index
# and search" of bench/results.md (between its two marker lines; the rest of
# the file is left as it is). Side by side, in one run, on recordings of
# real terminal output made by trc record (coloured listings, this
# repository's log with its diffs, C headers), copied until they make
# BENCH_INDEX_MIB MiB (default 1024):
#   - trc index -j 1 against its floor: trc export --format text of the
#     same files plus loading their lines into the same FTS5 table with the
#     sqlite3 shell; then -j N, with the floor of the writer alone;
#   - a second run over BENCH_INDEX_FILES (default 10000) unchanged
#     recordings;
#   - a rare word found by trc search against ripgrep over the text exports,
#     a common word's first 100 hits, a two-character pattern (which reads
#     every stored line), each with its output going to a pipe;
#   - the index's size against the text's.
# Every time is the median of BENCH_INDEX_REPS runs (default 5) for the
# searches, one run for the indexing. BENCH_RESULTS writes another file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
results=${BENCH_RESULTS:-bench/results.md}
mib=${BENCH_INDEX_MIB:-1024}
many=${BENCH_INDEX_FILES:-10000}
reps=${BENCH_INDEX_REPS:-5}
cores=$(nproc)
jobs_list=""
for n in 1 2 4 8 16; do [ "$n" -le "$cores" ] && jobs_list+="$n "; done
work=$(mktemp -d /tmp/bench-index-XXXXXX)
trap 'rm -rf "$work"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

command -v sqlite3 >/dev/null || { echo "bench_index: needs the sqlite3 shell" >&2; exit 2; }
command -v rg >/dev/null || { echo "bench_index: needs ripgrep (rg)" >&2; exit 2; }

echo "== building trc" >&2
cmake --preset native >"$work/build.log" 2>&1
cmake --build --preset native --target trc -j 4 >>"$work/build.log" 2>&1
trc=$root/build/native/tools/trc/trc

now() { date +%s.%N; }
# Seconds the command takes, its output going to a pipe.
timed() {
  local start end
  start=$(now)
  "$@" | cat >/dev/null
  end=$(now)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The median of reps runs of the command.
timed_median() {
  local i
  for ((i = 0; i < reps; i++)); do timed "$@"; done | median
}
fmt() { printf '%.3f' "$1"; }
ratio() { printf '%.2fx' "$(echo "$1 / $2" | bc -l)"; }

# ---- The recordings --------------------------------------------------------
echo "== recording real terminal output" >&2
base=$work/base
mkdir -p "$base"
record() {
  "$trc" record -q --dir "$base" -- sh -c "$1" >/dev/null 2>&1 </dev/null
}
record "ls -laR --color=always /usr/share 2>/dev/null | head -c 24000000"
record "git -C '$root' log -p --stat --color=always 2>/dev/null | head -c 24000000"
record "find /usr/include -name '*.h' | sort | head -3000 | xargs cat 2>/dev/null | head -c 24000000"
record "dpkg -l | cat; ps aux | cat; ls -la /etc; echo the rare word zqxjvrareword once"
base_bytes=$(cat "$base"/*.trc | wc -c)
copies=$(( (mib * 1048576 + base_bytes - 1) / base_bytes ))
data=$work/data
for ((c = 0; c < copies; c++)); do
  mkdir -p "$data/d$c"
  n=0
  for f in "$base"/GR*.trc; do
    cp "$f" "$data/d$c/GR$(printf '%03d' "$c")$(printf '%03d' "$n").trc"
    n=$((n + 1))
  done
done
# The rare word only once: in the first copy.
for ((c = 1; c < copies; c++)); do
  rm -f "$data/d$c/GR$(printf '%03d' "$c")003.trc"
done
files=$(find "$data" -name 'GR*.trc' | wc -l)
bytes=$(find "$data" -name 'GR*.trc' -print0 | xargs -0 cat | wc -c)
size_mib=$(echo "$bytes / 1048576" | bc -l)

# ---- The floor: text exports and the sqlite3 shell's load ------------------
echo "== the floor" >&2
texts=$work/texts
mkdir -p "$texts"
start=$(now)
find "$data" -name 'GR*.trc' | sort | while read -r f; do
  "$trc" export "$f" --format text -o "$texts/$(basename "$(dirname "$f")")_$(basename "$f").txt"
done
export_s=$(echo "$(now) - $start" | bc -l)
text_bytes=$(cat "$texts"/*.txt | wc -c)
# Lines separated as sqlite3's ascii mode reads them.
grep -hv '^$' "$texts"/*.txt | tr '\n' '\036' >"$work/lines.ascii"
cat >"$work/load.sql" <<'EOF'
CREATE TABLE line (id INTEGER PRIMARY KEY, recording INTEGER NOT NULL,
  tag TEXT NOT NULL, typed INTEGER NOT NULL, time REAL NOT NULL,
  seconds REAL NOT NULL, record INTEGER NOT NULL, text TEXT NOT NULL);
CREATE VIRTUAL TABLE line_text USING fts5(text, content='line',
  content_rowid='id', tokenize='trigram', detail=none);
CREATE TEMP TABLE line_in (text TEXT);
.mode ascii
.import lines.ascii line_in
BEGIN;
INSERT INTO line (recording, tag, typed, time, seconds, record, text)
  SELECT 1, '1', 0, 0, 0, 0, text FROM line_in;
INSERT INTO line_text (rowid, text) SELECT id, text FROM line;
COMMIT;
EOF
start=$(now)
(cd "$work" && sqlite3 floor.db <load.sql)
load_s=$(echo "$(now) - $start" | bc -l)
floor_s=$(echo "$export_s + $load_s" | bc -l)

# ---- trc index -j N --------------------------------------------------------
declare -A index_s
for n in $jobs_list; do
  echo "== trc index -j $n" >&2
  rm -f "$work/index.db"*
  start=$(now)
  "$trc" index -q -j "$n" --db "$work/index.db" "$data"
  index_s[$n]=$(echo "$(now) - $start" | bc -l)
done
db_bytes=$(stat -c %s "$work/index.db")

# ---- Searches ----------------------------------------------------------------
echo "== searches" >&2
rare_trc=$(timed_median "$trc" search --db "$work/index.db" zqxjvrareword)
rare_rg=$(timed_median rg zqxjvrareword "$texts")
common_trc=$(timed_median "$trc" search --db "$work/index.db" --limit 100 include)
short_trc=$(timed_median "$trc" search --db "$work/index.db" -c zq)
lines=$(sqlite3 "$work/index.db" 'SELECT count(*) FROM line')

# ---- 10,000 unchanged recordings ---------------------------------------------
echo "== $many unchanged recordings" >&2
small=$work/small
"$trc" record -q --dir "$work/tiny" -- sh -c 'ls -la /; echo done' >/dev/null 2>&1 </dev/null
for ((i = 0; i < many; i++)); do
  d=$small/s$((i / 100))
  [ -d "$d" ] || mkdir -p "$d"
  cp "$work/tiny/GR000000.trc" "$d/GR$(printf '%06d' "$i").trc"
done
"$trc" index -q --db "$work/many.db" "$small"
unchanged_s=$(timed "$trc" index -q --db "$work/many.db" "$small")
rm -rf "$small"

load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- The section of results.md -----------------------------------------------
section=$work/section.md
{
  echo "<!-- index-bench: made by scripts/bench_index.sh -->"
  echo "## Index and search"
  echo
  echo "Made by \`scripts/bench_index.sh\` on $(date -u '+%Y-%m-%d %H:%M') UTC, natively, on"
  echo "$cores processors; load average $load_before at the start, $load_after at the end."
  printf '%s files, %.1f MiB of recordings of real terminal output (trc record of\n' "$files" "$size_mib"
  echo "coloured listings, this repository's log with its diffs, C headers), $lines lines,"
  printf '%.1f MiB of text as `trc export --format text` writes it.\n' "$(echo "$text_bytes / 1048576" | bc -l)"
  echo
  echo "| case | trc | floor | ratio |"
  echo "|---|---|---|---|"
  echo "| index, -j 1 / export --format text + sqlite3 shell's load into the same FTS5 table | $(fmt "${index_s[1]}") s | $(fmt "$floor_s") s ($(fmt "$export_s") + $(fmt "$load_s")) | $(ratio "${index_s[1]}" "$floor_s") |"
  for n in $jobs_list; do
    [ "$n" = 1 ] && continue
    echo "| index, -j $n: speed-up over -j 1 (the writer alone, the sqlite3 load: $(fmt "$load_s") s) | $(fmt "${index_s[$n]}") s | $(fmt "${index_s[1]}") s | $(ratio "${index_s[1]}" "${index_s[$n]}") |"
  done
  echo "| second run over $many unchanged recordings | $(fmt "$unchanged_s") s | 2 s (target) | $(ratio "$unchanged_s" 2) |"
  echo "| rare word, the whole search / ripgrep over the text exports | $(fmt "$rare_trc") s | $(fmt "$rare_rg") s | $(ratio "$rare_rg" "$rare_trc") faster |"
  echo "| common word, first 100 hits | $(fmt "$common_trc") s | 0.050 s (target) | $(ratio "$common_trc" 0.050) |"
  echo "| two-character pattern, every stored line read (-c) | $(fmt "$short_trc") s | - | $(printf '%.1f' "$(echo "$lines / $short_trc / 1000000" | bc -l)") M lines/s |"
  echo "| index size / text size | $(printf '%.1f' "$(echo "$db_bytes / 1048576" | bc -l)") MiB | $(printf '%.1f' "$(echo "$text_bytes / 1048576" | bc -l)") MiB | $(ratio "$db_bytes" "$text_bytes") |"
  echo
  echo "The writer (one SQLite connection, one transaction per file) is the"
  echo "limit once -j N reads faster than the sqlite3 shell alone loads the"
  echo "same lines: past that N the speed-up stays flat."
  echo "<!-- /index-bench -->"
} >"$section"

touch "$results"
if grep -q '^<!-- index-bench' "$results"; then
  awk -v file="$section" '
    /^<!-- index-bench/ { while ((getline line < file) > 0) print line; skip = 1; next }
    /^<!-- \/index-bench -->/ { skip = 0; next }
    !skip { print }' "$results" >"$work/results.md"
  cp "$work/results.md" "$results"
else
  { echo; cat "$section"; } >>"$results"
fi
cat "$section"
