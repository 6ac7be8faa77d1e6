#!/usr/bin/env bash
# The main job: builds the native library with trc and the Windows DLL with
# trc.exe, records a short real terminal session with `trc record`, lists,
# splits and exports it, records through the DLL under Wine as a host
# program does, and says where everything went.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for preset in native windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target trlog trc record_demo
done

out=$(pwd)/build/demo
rm -rf "$out"
mkdir -p "$out/session" "$out/windows"
trc=build/native/tools/trc/trc

echo "== trc record: a shell session that prints in colour"
"$trc" record --dir "$out/session" --tag 1 -- sh -c '
  printf "\033[1;32mgreen\033[0m, \033[1;34mblue\033[0m and \033[1;31mred\033[0m\n"
  ls --color=always -l /etc/debian_version /usr/share
  printf "%s\n" "seconds: $(date +%S)"' </dev/null
recording=$out/session/GR000000.trc

echo
echo "== trc list"
"$trc" list "$recording" || true
echo
echo "== trc split --mode tag, then --mode stream"
"$trc" split "$recording" --mode tag
"$trc" split "$recording" --mode stream
echo
echo "== trc export --format asciicast"
"$trc" export "$recording" --format asciicast --output "$out/session.cast"
head -c 300 "$out/session.cast"; echo " ..."

echo
echo "== trlog.dll under Wine: a host program records and splits"
scripts/wine-run build/windows/record_demo.exe \
  "Z:$(printf %s "$out/windows" | tr / '\\')"
echo "-- trc.exe list of what it recorded (scrambled):"
scripts/wine-run build/windows/tools/trc/trc.exe list \
  "Z:$(printf %s "$out/windows/GR001000.trc" | tr / '\\')" || true

echo
echo "== where everything went"
(cd "$out" && find . -type f | sort | while read -r f; do
   printf '  build/demo/%-40s %6d bytes\n' "${f#./}" "$(wc -c < "$f")"; done)
echo "Play the session again with: $trc play $recording"
