#!/usr/bin/env bash
# Peak memory of every trc subcommand that reads (split, list, info, cat,
# export in each format, screen, play) on three
# recordings, each beside the target of 32 MiB:
#   - a large one of LARGE_MIB MiB (default 256; 4096 with BENCH_BIG=1) of
#     records of 99,999 bytes,
#   - one of 72,000 tags, a record of each direction per tag,
#   - one whose damaged record runs STRETCH_MIB MiB (default 1024) past its
#     length text: a record whose length text says 5 while the stretch
#     follows before the next record,
#   - one of hostile sizes for the screen: facts that say 10000x10000, 20
#     resizes between huge sizes, a resize request of 10000x10000 in the
#     data, true-colour sequences of 17 parameters, on the alternate screen,
# and of TrSplitFile in every mode on the last one, natively and, when the
# Windows build is there, in the 32-bit DLL under Wine. A measurement, not a
# test; prints one Markdown table.
#   scripts/memory.sh               (after building the native preset's trc,
#                                    peak_memory and split_memory, and the
#                                    windows preset for the DLL rows)
# BENCH_BUILD_ROOT names another directory of the build trees than build/.
# The peak of a trc run is ru_maxrss of its process (bench/peak_memory);
# TrSplitFile's is its host process's own. The recordings are sparse where
# their data is zeros and lie in a temporary directory below MEMORY_WORK
# (default /tmp), removed at the end; the split of the large one writes its
# size again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stretch_mib=${STRETCH_MIB:-1024}
if [ "${BENCH_BIG:-0}" = 1 ]; then large_mib=${LARGE_MIB:-4096}; else large_mib=${LARGE_MIB:-256}; fi
target_mib=32
work=$(mktemp -d "${MEMORY_WORK:-/tmp}/trlog-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

build_root=${BENCH_BUILD_ROOT:-$root/build}
native=$build_root/native
trc=$native/tools/trc/trc
peak_memory=$native/bench/peak_memory
for program in "$trc" "$peak_memory" "$native/bench/split_memory"; do
  [ -x "$program" ] || { echo "memory.sh: build $program first" >&2; exit 1; }
done

# The key byte of scrambled records is the build's.
key=$(sed -n 's/^TRLOG_KEY_BYTE:STRING=//p' "$native/CMakeCache.txt" 2>/dev/null)
key=${key:-0x5A}
scramble() { perl -0777 -pe "s/(.)/chr(ord(\$1) ^ $key)/gse"; }

# The large recording: records of 99,999 zero bytes of tags 1 to 4 and both
# directions, the data left as holes of a sparse file.
large=$work/large/GR000000.trc
mkdir -p "$work/large"
perl -e '
  my ($path, $mib) = @ARGV;
  open(my $f, ">", $path) or die "$path: $!";
  binmode $f;
  print $f "TIME=2024-03-01 07:59:58|TRVERSION=memory|ENCRYPT=0\n\n";
  my $count = int($mib * 1024 * 1024 / 100018);
  for my $i (0 .. $count - 1) {
    printf $f "\xfe\xff%d%s-99999-%02d:%02d\n", 1 + $i % 4,
      int($i / 4) % 2 ? "R" : "S", int($i / 60) % 60, $i % 60;
    seek($f, 99999, 1) or die "seek: $!";
    print $f "\n\n";
  }
  close($f) or die "$path: $!";
' "$large" "$large_mib"

# 72,000 tags of three characters (no S or R, which read as directions),
# each with a record of 40 bytes sent and one received.
tags=$work/tags/GR000000.trc
mkdir -p "$work/tags"
perl -e '
  my ($path) = @ARGV;
  my @alphabet = grep { $_ ne "S" && $_ ne "R" } ("0" .. "9", "A" .. "Z", "a" .. "z");
  open(my $f, ">", $path) or die "$path: $!";
  binmode $f;
  print $f "TIME=2024-03-01 07:59:58|TRVERSION=memory|ENCRYPT=0\n\n";
  my $n = @alphabet;
  for my $i (0 .. 71999) {
    my $tag = $alphabet[int($i / ($n * $n)) % $n] . $alphabet[int($i / $n) % $n] . $alphabet[$i % $n];
    for my $direction ("S", "R") {
      printf $f "\xfe\xff%s%s-40-%02d:%02d\n%s\n\n", $tag, $direction,
        int($i / 60) % 60, $i % 60, substr("data of tag $tag, direction $direction" . ("." x 40), 0, 40);
    }
  }
  close($f) or die "$path: $!";
' "$tags"

# The damaged stretch, scrambled so that every split mode writes: header
# line, a sound record, the damaged one, a sound one. The stretch is zeros,
# made sparse: reading it costs no disk.
stretch=$work/stretch/GR000000.trc
mkdir -p "$work/stretch"
printf 'TIME=2024-03-01 07:59:58|TRVERSION=memory|ENCRYPT=1\n\n' >"$stretch"
printf '\xfe\xff1S-6-05:07\nbefore\n\n\xfe\xff1R-5-05:08\n' | scramble >>"$stretch"
truncate -s "+${stretch_mib}M" "$stretch"
printf '\n\n\xfe\xff1S-5-05:09\nafter\n\n' | scramble >>"$stretch"

# Hostile sizes for the screen model, which clips every screen to 160,000
# cells and leaves out sequences of more than 16 parameters.
hostile=$work/hostile/GR000000.trc
mkdir -p "$work/hostile"
perl -e '
  my ($path) = @ARGV;
  open(my $f, ">", $path) or die "$path: $!";
  binmode $f;
  print $f "TIME=2024-03-01 07:59:58|TRVERSION=memory|ENCRYPT=0\n\n";
  sub record { my ($tag, $data, $i) = @_;
    printf $f "\xfe\xff%s%s-%d-00:%02d\n%s\n\n", $tag, "R", length($data), $i % 60, $data; }
  record("~TF", "TRC-SESSION columns=10000 rows=10000 encoding=UTF-8 tag=1\n", 0);
  record("1", "\e[?1049h\e[8;10000;10000t\e[38:2:59:66:97;48:2:36:40:59;58:2:224:175:104;4:3mtrue colour\e[0m\r\n", 1);
  for my $i (1 .. 20) {
    my ($columns, $rows) = $i % 2 ? (10000 - $i, 9000 + $i) : (400 + $i, 10000);
    record("~TF", "TRC-SESSION columns=$columns rows=$rows tag=1\n", $i);
    record("1", ("line $i " x 50) . "\r\n", $i);
  }
  close($f) or die "$path: $!";
' "$hostile"

# Removes what a split or an export left beside a recording.
clean() {
  local dir
  dir=$(dirname "$1")
  rm -rf "$dir/GR000000" "$dir/LogonError.txt" "$dir/out.cast"
}

# The size of the largest file a split wrote beside a recording, which shows
# that a stretch was copied.
largest() {
  local size
  size=$(find "$(dirname "$1")/GR000000" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -1)
  echo "largest output ${size:-none} bytes"
}

# A row: what, the peak in MiB, the target, the note (exit status); a peak
# above the target says so first.
row() {
  local what=$1 kib=$2 note=$3
  [ "$kib" -gt $((target_mib * 1024)) ] 2>/dev/null && note="**above the target**; $note"
  echo "| $what | $(awk -v k="$kib" 'BEGIN { printf "%.1f MiB", k / 1024 }') | <= $target_mib MiB | $note |"
}

# Peak memory of every trc subcommand that reads, on a recording.
measure_trc() {
  local name=$1 recording=$2
  local out line status kib what note
  out=$(dirname "$recording")/out.cast
  for command in split list info cat "export asciicast" "export text" \
    "export html" screen play; do
    clean "$recording"
    what="trc $command"
    case $command in
      export*) line=$("$peak_memory" "$trc" export "$recording" \
                       --format "${command#export }" --output "$out")
               what="trc export --format ${command#export }" ;;
      # Not on a terminal, play writes the data out without waiting.
      play) line=$("$peak_memory" "$trc" play "$recording" -s 1000 -i 0)
            what="trc play (not on a terminal)" ;;
      *) line=$("$peak_memory" "$trc" "$command" "$recording") ;;
    esac
    status=${line#status }
    status=${status%% *}
    kib=${line#* peak }
    kib=${kib% KiB}
    note="exit status $status"
    [ "$command" = split ] && note="$note; $(largest "$recording")"
    row "$what, $name" "$kib" "$note"
  done
  clean "$recording"
}

echo "| case | peak memory | target | note |"
echo "|---|---|---|---|"
measure_trc "large recording ($large_mib MiB of records of 99,999 bytes)" "$large"
rm -f "$large"
measure_trc "72,000 tags ($(( $(stat -c %s "$tags") / 1024 )) KiB)" "$tags"
measure_trc "damaged stretch of $stretch_mib MiB" "$stretch"
measure_trc "hostile screen sizes (10000x10000 facts, 20 resizes, 17 parameters)" "$hostile"

# TrSplitFile through the exports, the peak of the whole host process.
for mode in 0 1 2; do
  clean "$stretch"
  line=$("$native/bench/split_memory" "$stretch" "$mode")
  kib=${line#*peak }
  row "TrSplitFile mode $mode, native, damaged stretch of $stretch_mib MiB" "${kib% KiB}" \
    "host process; ${line%%,*}; $(largest "$stretch")"
done
windows=$build_root/windows
if [ -f "$windows/split_memory.exe" ]; then
  for mode in 0 1 2; do
    clean "$stretch"
    line=$(scripts/wine-run "$windows/split_memory.exe" "Z:${stretch//\//\\}" "$mode" | tr -d '\r')
    kib=${line#*peak }
    row "TrSplitFile mode $mode, 32-bit DLL under Wine, damaged stretch of $stretch_mib MiB" \
      "${kib% KiB}" "the whole 32-bit host process under Wine; ${line%%,*}; $(largest "$stretch")"
  done
fi
clean "$stretch"
