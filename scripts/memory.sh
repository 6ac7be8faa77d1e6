#!/usr/bin/env bash
# Peak memory on a recording with one long damaged stretch: a record whose
# length text says 5 while STRETCH_MIB MiB of data (default 1024) follow
# before the next record. Measures TrSplitFile in every mode natively and,
# when the Windows build is there, in the 32-bit DLL under Wine, and every
# trc subcommand that reads natively. A measurement, not a test.
#   scripts/memory.sh               (after building the native preset, and
#                                    the windows preset for the DLL rows)
# Needs /usr/bin/time; writes its files in a temporary directory below
# MEMORY_WORK (default /tmp), about three times the stretch at most.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stretch_mib=${STRETCH_MIB:-1024}
work=$(mktemp -d "${MEMORY_WORK:-/tmp}/trlog-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The recording, scrambled so that every mode writes: header line, a sound
# record, the damaged one, a sound one. The key byte is the build's.
key=$(sed -n 's/^TRLOG_KEY_BYTE:STRING=//p' build/native/CMakeCache.txt 2>/dev/null)
key=${key:-0x5A}
scramble() { perl -0777 -pe "s/(.)/chr(ord(\$1) ^ $key)/gse"; }
recording=$work/GR000000.trc
printf 'TIME=2024-03-01 07:59:58|TRVERSION=memory|ENCRYPT=1\n\n' >"$recording"
printf '\xfe\xff1S-6-05:07\nbefore\n\n\xfe\xff1R-5-05:08\n' | scramble >>"$recording"
# The stretch is zeros in the file, made sparse: reading it costs no disk.
truncate -s "+${stretch_mib}M" "$recording"
printf '\n\n\xfe\xff1S-5-05:09\nafter\n\n' | scramble >>"$recording"
echo "recording: $(stat -c %s "$recording") bytes, a stretch of $stretch_mib MiB"

# Peak resident memory of a command, in MiB, from /usr/bin/time.
peak() {
  local kib
  kib=$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1)
  echo "$((kib / 1024)) MiB"
}

clean() { rm -rf "$work/GR000000" "$work/LogonError.txt" "$work/out.cast"; }

native=$root/build/native
trc=$native/tools/trc/trc
echo
# The size of the output that holds the stretch, which shows it was copied.
largest() {
  local size
  size=$(find "$work/GR000000" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -1)
  echo "${size:-none}"
}

echo "| what | peak memory | largest output (bytes) |"
echo "|---|---|---|"
for mode in 0 1 2; do
  clean
  memory=$(peak "$native/bench/split_memory" "$recording" "$mode")
  echo "| TrSplitFile mode $mode, native | $memory | $(largest) |"
done
clean
echo "| trc list | $(peak "$trc" list "$recording") | |"
echo "| trc cat | $(peak "$trc" cat "$recording") | |"
memory=$(peak "$trc" split "$recording")
echo "| trc split | $memory | $(largest) |"
clean
for format in asciicast text html; do
  memory=$(peak "$trc" export "$recording" --format "$format" --output "$work/out.cast")
  echo "| trc export --format $format | $memory | $(stat -c %s "$work/out.cast") |"
  clean
done
echo "| trc info | $(peak "$trc" info "$recording") | |"
echo "| trc screen | $(peak "$trc" screen "$recording") | |"
echo "| trc play (not on a terminal) | $(peak "$trc" play "$recording" -s 1000 -i 0) | |"

windows=$root/build/windows
if [ -f "$windows/split_memory.exe" ]; then
  export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/trlog-wine}
  for mode in 0 1 2; do
    clean
    # The program reports the peak of its own 32-bit process.
    line=$(scripts/wine-run "$windows/split_memory.exe" "Z:${recording//\//\\}" "$mode")
    echo "| TrSplitFile mode $mode, 32-bit DLL under Wine | ${line#*peak } | $(largest) |"
  done
  clean
fi
