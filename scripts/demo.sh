#!/usr/bin/env bash
# The main job: builds the Windows DLL and the native library, records a
# short session through each (the DLL under Wine), splits it, and shows
# what was made.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for preset in native windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target trlog record_demo
done

out=$(pwd)/build/demo
rm -rf "$out"
mkdir -p "$out/native" "$out/windows"

echo "== native: build/native/libtrlog.so"
build/native/record_demo "$out/native"
echo
echo "== Windows: build/windows/trlog.dll under Wine"
scripts/wine-run build/windows/record_demo.exe "Z:$(printf %s "$out/windows" | tr / '\\')"

for side in native windows; do
  echo
  echo "== files made in build/demo/$side"
  (cd "$out/$side" && find . -type f | sort | while read -r f; do
     printf '  %-32s %6d bytes\n' "$f" "$(wc -c < "$f")"; done)
  echo "-- the plain recording GR000000.trc:"
  od -c "$out/$side/GR000000.trc" | head -n 12
done
echo
echo "Recordings, split outputs and logs are in build/demo/."
