#!/usr/bin/env bash
# Measures the HTML page of a long session: a recording of 100,000 records
# of about 40 bytes (scripts/make_session.py) exported by trc export
# --format html; the page's size, trc's time and peak memory, and the time
# headless Chromium takes from the start of loading until the player shows
# its first frame and the table its first rows (median of five loads).
# Writes the section "HTML page of a long session" of bench/results.md.
# Usage: scripts/bench_page.sh [RECORDS]   (needs a native build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/native
trc=$build/tools/trc/trc
records=${1:-100000}
[ -x "$trc" ] || cmake --build --preset native -j 4 --target trc
work=$(mktemp -d "${TMPDIR:-/tmp}/trc-bench-page-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$root/scripts/make_session.py" "$work/long.trc" "$records"
recording_bytes=$(stat -c %s "$work/long.trc")
/usr/bin/time -f '%e %M' -o "$work/time" \
  "$trc" export "$work/long.trc" --format html -o "$work/long.html"
read -r seconds peak_kib <"$work/time"
page_bytes=$(stat -c %s "$work/long.html")
load=$(NODE_PATH=$build/web/node_modules node "$root/web/page_load.js" "$work/long.html" 5)
median=$(sed 's/.*"median":\([0-9]*\).*/\1/' <<<"$load")
low=$(sed 's/.*"min":\([0-9]*\).*/\1/' <<<"$load")
high=$(sed 's/.*"max":\([0-9]*\).*/\1/' <<<"$load")

section=$(cat <<MD
## HTML page of a long session

\`scripts/bench_page.sh\`: $records records of about 40 bytes
($recording_bytes bytes), exported with \`trc export --format html\`, then
loaded five times in headless Chromium at 1100x1000 (each time from the
start of loading until the player shows its terminal and the first table
its first rows). Targets: a page under 5 MB, loaded within 2 s.

| measure | result | target |
|---|---|---|
| page size | $page_bytes bytes ($(awk "BEGIN{printf \"%.2f\", $page_bytes/1000000}") MB) | under 5 MB |
| load until first frame and first rows, median (min-max) | $median ms ($low-$high) | within 2000 ms |
| trc export: time, peak memory | ${seconds} s, $((peak_kib / 1024)) MiB | memory flat |
MD
)
results=$root/bench/results.md
touch "$results"
# The section replaces its earlier version; the rest of the file stays.
python3 - "$results" "$section" <<'PY'
import re, sys
path, section = sys.argv[1], sys.argv[2].rstrip() + "\n"
text = open(path).read()
pattern = re.compile(r"^## HTML page of a long session\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda m: section + "\n", text, count=1)
else:
    text = text.rstrip() + ("\n\n" if text.strip() else "") + section
open(path, "w").write(text.rstrip() + "\n")
PY
echo "$section"
