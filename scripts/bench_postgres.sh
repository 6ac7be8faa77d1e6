#!/usr/bin/env bash
# Measures trc index and trc search on a PostgreSQL server and writes the
# section "Index and search on PostgreSQL" of bench/results.md (between its
# two marker lines; the rest of the file is left as it is), beside the same
# figures of a SQLite file made in the same run. The server is a throwaway
# one of this script's own (initdb and pg_ctl of Debian's postgresql, as the
# postgres user, on a Unix socket in a temporary directory, durable commits
# as configured by default). The recordings are real terminal output made by
# trc record (coloured listings, this repository's log with its diffs, C
# headers), copied until they make BENCH_PG_MIB MiB (default 256), in
# directories of their own, as on many machines:
#   - indexing with 1, 4 and 8 indexers at once (separate processes, each
#     over its share of the directories; then 8 over the same files);
#   - a rare word, a common word's first 100 hits and all its hits counted,
#     each with its output going to a pipe;
#   - the index's size (tables and indexes) against the text's.
# Searches are the median of BENCH_PG_REPS runs (default 5); indexing one
# run each, into a fresh database. BENCH_RESULTS writes another file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
results=${BENCH_RESULTS:-bench/results.md}
mib=${BENCH_PG_MIB:-256}
reps=${BENCH_PG_REPS:-5}
cores=$(nproc)
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/pg_ctl" ] || { echo "bench_postgres: needs Debian's postgresql" >&2; exit 2; }
command -v bc >/dev/null || { echo "bench_postgres: needs bc" >&2; exit 2; }
work=$(mktemp -d /tmp/bench-postgres-XXXXXX)
server=$work/server
chmod 711 "$work"  # the postgres user reaches its directory within
as_postgres() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop_server() {
  [ -f "$server/data/postmaster.pid" ] &&
    as_postgres "$bindir/pg_ctl" -D "$server/data" -m fast -w stop >/dev/null 2>&1
  rm -rf "$work"
}
trap stop_server EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

echo "== building trc" >&2
cmake --preset native >"$work/build.log" 2>&1
cmake --build --preset native --target trc -j 4 >>"$work/build.log" 2>&1
trc=$root/build/native/tools/trc/trc

echo "== starting a server" >&2
mkdir -p "$server"
[ "$(id -u)" -eq 0 ] && chown postgres: "$server"
chmod 700 "$server"
as_postgres "$bindir/initdb" -D "$server/data" -U postgres --auth=trust \
  -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1
as_postgres "$bindir/pg_ctl" -D "$server/data" -l "$server/log" -w \
  -o "-c listen_addresses='' -k $server -c max_connections=40" start >/dev/null
export PGHOST=$server PGUSER=postgres
unset PGSERVICE PGDATABASE
psql_do() { "$bindir/psql" -X -q -A -t -v ON_ERROR_STOP=1 -d "$1" -c "$2"; }

now() { date +%s.%N; }
timed() {
  local start end
  start=$(now)
  "$@" | cat >/dev/null
  end=$(now)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed_median() {
  local i
  for ((i = 0; i < reps; i++)); do timed "$@"; done | median
}
fmt() { printf '%.3f' "$1"; }
ratio() { printf '%.2fx' "$(echo "$1 / $2" | bc -l)"; }
mibs() { printf '%.1f' "$(echo "$1 / 1048576" | bc -l)"; }

# ---- The recordings ----------------------------------------------------------
echo "== recording real terminal output" >&2
base=$work/base
mkdir -p "$base"
record() {
  "$trc" record -q --dir "$base" -- sh -c "$1" >/dev/null 2>&1 </dev/null
}
record "ls -laR --color=always /usr/share 2>/dev/null | head -c 1500000"
record "git -C '$root' log -p --stat --color=always 2>/dev/null | head -c 1500000"
record "find /usr/include -name '*.h' | sort | head -300 | xargs cat 2>/dev/null | head -c 1500000"
record "dpkg -l | cat; ps aux | cat; ls -la /etc; echo the rare word zqxjvrareword once"
base_bytes=$(cat "$base"/*.trc | wc -c)
copies=$(( (mib * 1048576 + base_bytes - 1) / base_bytes ))
data=$work/data
for ((c = 0; c < copies; c++)); do
  mkdir -p "$data/d$c"
  n=0
  for f in "$base"/GR*.trc; do
    # The rare word only once: in the first copy.
    if [ "$c" -gt 0 ] && [ "$n" -eq 3 ]; then n=$((n + 1)); continue; fi
    cp "$f" "$data/d$c/GR$(printf '%03d' "$c")$(printf '%03d' "$n").trc"
    n=$((n + 1))
  done
done
files=$(find "$data" -name 'GR*.trc' | wc -l)
bytes=$(find "$data" -name 'GR*.trc' -print0 | xargs -0 cat | wc -c)

# ---- Indexing: 1, 4 and 8 indexers at once -----------------------------------
declare -A index_s
fresh() {
  psql_do postgres "DROP DATABASE IF EXISTS $1" >/dev/null
  psql_do postgres "CREATE DATABASE $1" >/dev/null
  "$trc" index -q --db "dbname=$1" --init
}
# Indexes with k processes at once, each over every k-th directory; with
# "same", each over all of them.
run_indexers() {
  local k=$1 same=${2:-} i c pids=() start
  local -a dirs
  fresh bench
  start=$(now)
  for ((i = 0; i < k; i++)); do
    dirs=()
    for ((c = 0; c < copies; c++)); do
      if [ -n "$same" ] || [ $((c % k)) -eq "$i" ]; then dirs+=("$data/d$c"); fi
    done
    "$trc" index -q --db "dbname=bench" "${dirs[@]}" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  echo "$(now) - $start" | bc -l
}
echo "== 8 indexers at once over the same files" >&2
same_s=$(run_indexers 8 same)
stored=$(psql_do bench "SELECT count(*) FROM trc.recording")
[ "$stored" -eq "$files" ] || { echo "bench_postgres: $stored recordings stored of $files" >&2; exit 1; }
for k in 1 4 8; do
  echo "== $k indexers at once" >&2
  index_s[$k]=$(run_indexers "$k")
done

lines=$(psql_do bench "SELECT count(*) FROM trc.line")
text_bytes=$(psql_do bench "SELECT sum(octet_length(text) + 1) FROM trc.line")
db_bytes=$(psql_do bench "SELECT pg_total_relation_size('trc.line') + pg_total_relation_size('trc.recording')")
gin_bytes=$(psql_do bench "SELECT pg_relation_size('trc.line_text')")
psql_do bench "VACUUM ANALYZE trc.line" >/dev/null

echo "== SQLite, the same files" >&2
start=$(now)
"$trc" index -q -j 1 --db "$work/index.db" "$data"
sqlite_s=$(echo "$(now) - $start" | bc -l)
sqlite_bytes=$(stat -c %s "$work/index.db")

# ---- Searches -----------------------------------------------------------------
echo "== searches" >&2
search() { "$trc" search --db "$1" "${@:2}"; }
rare_pg=$(timed_median search "dbname=bench" zqxjvrareword)
rare_sq=$(timed_median search "$work/index.db" zqxjvrareword)
common_pg=$(timed_median search "dbname=bench" --limit 100 include)
common_sq=$(timed_median search "$work/index.db" --limit 100 include)
count_pg=$(timed_median search "dbname=bench" -c include)
count_sq=$(timed_median search "$work/index.db" -c include)
common_hits=$(search "dbname=bench" include | wc -l)

load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- The section of results.md ---------------------------------------------------
section=$work/section.md
{
  echo "<!-- postgres-bench: made by scripts/bench_postgres.sh -->"
  echo "## Index and search on PostgreSQL"
  echo
  echo "Made by \`scripts/bench_postgres.sh\` on $(date -u '+%Y-%m-%d %H:%M') UTC, natively, on"
  echo "$cores processors; load average $load_before at the start, $load_after at the end."
  echo "PostgreSQL $("$bindir/postgres" --version | awk '{print $3}') on the same machine, over a Unix socket, with its"
  echo "default durability (fsync on, synchronous commit), one transaction per file."
  echo "$files files, $(mibs "$bytes") MiB of recordings of real terminal output (trc record of"
  echo "coloured listings, this repository's log with its diffs, C headers) in"
  echo "$copies directories; $lines lines, $(mibs "$text_bytes") MiB of text. The SQLite figures are of"
  echo "the same files in the same run."
  echo
  echo "| case | PostgreSQL | SQLite | note |"
  echo "|---|---|---|---|"
  for k in 1 4 8; do
    echo "| index, $k indexer$([ "$k" -gt 1 ] && echo s) at once, each over its own directories | $(fmt "${index_s[$k]}") s ($(printf '%.1f' "$(echo "$bytes / 1048576 / ${index_s[$k]}" | bc -l)") MiB/s) | $([ "$k" = 1 ] && echo "$(fmt "$sqlite_s") s (-j 1)" || echo "-") | $([ "$k" -gt 1 ] && echo "$(ratio "${index_s[1]}" "${index_s[$k]}") the speed of one" || echo "one process, -j 1") |"
  done
  echo "| index, 8 indexers at once over the same files | $(fmt "$same_s") s | - | each file stored once; the others wait for its lock, then skip it |"
  echo "| rare word, the whole search | $(fmt "$rare_pg") s | $(fmt "$rare_sq") s | one hit |"
  echo "| common word, first 100 hits | $(fmt "$common_pg") s | $(fmt "$common_sq") s | --limit 100 |"
  echo "| common word, every hit counted (-c) | $(fmt "$count_pg") s | $(fmt "$count_sq") s | $common_hits hits |"
  echo "| index size / text size | $(mibs "$db_bytes") MiB ($(ratio "$db_bytes" "$text_bytes"); GIN $(mibs "$gin_bytes") MiB) | $(mibs "$sqlite_bytes") MiB ($(ratio "$sqlite_bytes" "$text_bytes")) | text $(mibs "$text_bytes") MiB |"
  echo
  echo "Each indexer reads its files on one core and sends their lines with"
  echo "COPY; the server writes them and their trigrams into the GIN index."
  echo "<!-- /postgres-bench -->"
} >"$section"

touch "$results"
if grep -q '^<!-- postgres-bench' "$results"; then
  awk -v file="$section" '
    /^<!-- postgres-bench/ { while ((getline line < file) > 0) print line; skip = 1; next }
    /^<!-- \/postgres-bench -->/ { skip = 0; next }
    !skip { print }' "$results" >"$work/results.md"
  cp "$work/results.md" "$results"
else
  { echo; cat "$section"; } >>"$results"
fi
cat "$section"
